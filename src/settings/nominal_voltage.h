// Setting the THC nominal voltage, the one operation every path uses (the
// configuration dialog, the S word, the pendant, the special functions).
#pragma once

namespace veltra::settings {

// Raised while the voltage is being set, so the cycle does not take the
// half-written DRO for a user edit.
extern bool NominalVoltageUpdating;

// The regulator's range of the nominal voltage: whatever asks for more or
// less (an analog input at full scale, the S word, a profile) gets its
// nearest end.
inline constexpr double kLowestNominalVoltage = 0.0;
inline constexpr double kHighestNominalVoltage = 300.0;
double NominalVoltageWithinRange(double volts);

// Stores the voltage (within the range), writes Dro::ThcNominalVoltage and, with the S
// word setting on, the host's spindle speed.
void SetThcNominalVoltage(double volts);

}  // namespace veltra::settings
