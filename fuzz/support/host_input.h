// What a harness's input makes of the host: any value in any field of the
// host blocks, reals worth trying, and the plugin's settings as a user may
// have set them.
#pragma once

#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host_stand_in.h"

namespace veltra::fuzz {

// A special real (0, -0, infinities, NaN, the extremes) or any bits.
double AnyReal(FuzzInput& in);

// Any value into one element of any field of the table. The host's
// pointer to its frame object may be missing or wild; the stand-in's status
// record, which is the stand-in's own, is left as it is.
void WriteAnyHostField(FuzzInput& in, hoststub::HostStandIn& host);

// The keys of the plugin's section, as the plugin writes them. The first
// call runs a session of its own: call it before a harness's own session.
const std::vector<std::string>& PluginSettingKeys();

// A profile at the path whose plugin section holds a few of the keys with
// values the input chooses (small numbers mostly, as the configuration sets
// them).
void WriteSettingsProfile(FuzzInput& in, const std::string& path);

}  // namespace veltra::fuzz
