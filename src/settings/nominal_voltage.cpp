/*
 * Sets the THC nominal voltage within the regulator's range, writing the stored setting, the DRO
 * and, with the S word option on, the host's spindle speed, all inside the NominalVoltageUpdating
 * flag.
 */
#include "settings/nominal_voltage.h"

#include <algorithm>

#include "host/host_blocks.h"
#include "host/host_callbacks.h"
#include "host/host_codes.h"
#include "settings/process_settings.h"
#include "ui/config_dialog.h"

namespace veltra::settings {

bool NominalVoltageUpdating = false;

double NominalVoltageWithinRange(double volts) {
  // Below-range and NaN inputs give 0, and 350 gives 300.
  if (!(volts > kLowestNominalVoltage)) return kLowestNominalVoltage;  // NaN too
  return std::min(volts, kHighestNominalVoltage);
}

void SetThcNominalVoltage(double volts) {
  volts = NominalVoltageWithinRange(volts);
  // The flag is raised before the first write and lowered after the last, so the cycle never sees
  // a partial update as a user edit.
  NominalVoltageUpdating = true;
  Process().THCnomvoltage = volts;
  host::SetDro(Dro::ThcNominalVoltage, volts);
  // Only with the S word option on is the voltage also written as the host's spindle speed.
  if (ui::TheConfigDialog().thcOptions.THCSWord) PlannerBlock::SpindleSpeed.Set(volts);
  NominalVoltageUpdating = false;
}

}  // namespace veltra::settings
