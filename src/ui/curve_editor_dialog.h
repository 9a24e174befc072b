// The ramp curve editor: a modal dialog over a copy of the curve, with the
// curve area, the pointer's readout, Reset, Load..., Save... and the nominal
// feed rate.
#pragma once

#include <string>
#include <string_view>

#include "platform/messages.h"

#include "settings/ramp_curve.h"

namespace veltra::ui {

// Runs the editor modally, owned by `owner`, on `curve`; on OK the edited
// curve is written back and true returned, on Cancel the curve is untouched.
// `lastPath` is the curve file chosen last, the initial name of the next
// file dialog.
bool RunCurveEditor(platform::Window owner, settings::RampCurve& curve, std::string& lastPath);

// The .crv text of a curve: one "feed duty" line a point with six decimals,
// ending CR LF.
std::string CurveFileText(const settings::RampCurve& curve);
// The points of a .crv text, in file order: at most 20 pairs, up to the
// first that is not two finite numbers; false when fewer than two. The first
// feed becomes 0, the last 100, and every value is limited to 0..100.
bool ReadCurveFile(std::string_view text, settings::RampCurve& curve);

}  // namespace veltra::ui
