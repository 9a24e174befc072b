// Moving every persisted setting between memory and the host profile, in
// one fixed order: the load when the host names its profile, the save when
// it stops the plugin.
#pragma once

#include <string>
#include <string_view>

namespace veltra::settings {

// Reads every setting from the profile at ProfilePath (defaults for what it
// lacks), applies the load's corrections and mirrors, and chooses the
// controller's address. The file is written back, minus the plugin's empty
// keys. A profile that is there but cannot be read is left alone and the
// user is told: the plugin runs on its defaults.
void LoadSettings();
// Writes every setting the plugin owns; the host's "Preferences" are never
// written. Where the profile cannot take them (it could not be read at the
// load, or cannot be written now), they go to "<profile>.veltra.xml" beside
// it, which nothing reads back, and the user is told.
void SaveSettings();

// The profile's text forms of real numbers.
// Eight significant digits, fixed while the point falls within them
// (150 -> "150.", 0.5 -> "0.5"), else one digit, the point and seven more
// with a signed exponent of at least three digits (0.00001 -> "1.e-005");
// zeros before the end or the exponent are dropped, the point stays. 0 is
// "0."; values that are not finite are "inf", "-inf" and "nan".
std::string FormatProfileReal(double value);
// The pendant's step sizes: six decimals (0.5 -> "0.500000").
std::string FormatPendantStep(double value);

}  // namespace veltra::settings
