// The host's numeric codes the plugin uses: DROs, LEDs and buttons, reached
// through the host callbacks, and the user variables, elements of
// SetupBlock.UserVariable. Each is listed once in the table below (kind,
// name, code), with what it holds and who uses it; the constants are derived
// from it: Dro::FeedRateOverride, Led::Feedhold, Button::Stop,
// UserVar::TapDepth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace veltra::host {

// X(kind, name, code)  what it is: who uses it
#define VELTRA_HOST_CODES(X)                                                                                                 \
  X(Dro, SpindleRateOverride, 74)   /* the "SRO" percentage, 0..250: pendant, special inputs */                              \
  X(Dro, PierceDelay, 177)          /* seconds: configuration command, torch height control */                               \
  X(Dro, TapSpindleSpeed, 817)      /* the speed a tap starts the spindle with: rigid tapping */                             \
  X(Dro, ThreadZStart, 818)         /* where threading starts in Z: threading */                                             \
  X(Dro, FeedRateOverride, 821)     /* the "FRO" percentage, 0..250: pendant, special inputs */                              \
  X(Dro, TorchVoltage, 1500)        /* the arc voltage: torch height control */                                              \
  X(Dro, ThcNominalVoltage, 1501)   /* nominal voltage setter, pendant, torch height control, periodic update */             \
  X(Dro, ThcVoltageOverride, 1502)  /* percent, 80..120: pendant, periodic update, torch height control, special inputs */   \
  X(Dro, ThcEffectiveVoltage, 1503) /* nominal voltage times override: periodic update */                                    \
  X(Led, ShuttleMode, 106)          /* read only: pendant, periodic update; the host stand-in's shuttle toggle lights it */  \
  X(Led, SpindleForward, 164)       /* rigid tapping */                                                                      \
  X(Led, SpindleReverse, 165)       /* rigid tapping */                                                                      \
  X(Led, Running, 804)              /* off in a feedhold, on at resume: host events */                                       \
  X(Led, Feedhold, 805)             /* host events; no THC Z correction is shown while it is lit: cycle */                   \
  X(Led, ControllerFlag, 1500)      /* the status frame's flag bit 9: cycle */                                               \
  X(Led, ManualThc, 1501)           /* manual THC active: periodic update */                                                 \
  X(Led, ThcOverride, 1502)         /* THC override active: periodic update */                                               \
  X(Button, Verify, 105)            /* pressed once for the host's verify request: periodic update */                        \
  X(Button, SpindleForward, 110)    /* rigid tapping */                                                                      \
  X(Button, Stop, 156)              /* pressed at the host's stop event: host events */                                      \
  X(Button, SpindleReverse, 173)    /* rigid tapping */                                                                      \
  X(Button, ShuttleToggle, 284)     /* toggles Led::ShuttleMode: pendant, the host stand-in */                               \
  X(Button, ProbeFailed, 1003)      /* a probe that cannot start or ends without contact: probe, cycle, the host stand-in */ \
  X(UserVar, TapDepth, 1500)        /* host units: rigid tapping */                                                          \
  X(UserVar, TapPitch, 1501)        /* host units per turn, negative for left-hand: rigid tapping */                         \
  X(UserVar, TapSpeedIn, 1502)      /* rigid tapping */                                                                      \
  X(UserVar, TapSpeedOut, 1503)     /* rigid tapping */                                                                      \
  X(UserVar, TapFinished, 1510)     /* 1 once a tap has ended: cycle */                                                      \
  X(UserVar, Pwm1Duty, 1600)        /* percent of extended PWM output 1: special inputs, host events */                      \
  X(UserVar, Pwm2Duty, 1601)        /* percent of extended PWM output 2: special inputs, host events */                      \
  X(UserVar, ProbeContact, 2000)    /* 2000..2005, X..C in work coordinates at contact: cycle, the host stand-in */

#define VELTRA_DECLARE_HOST_CODE(kind, name, code) \
  namespace kind {                                 \
  inline constexpr std::int32_t name = code;       \
  }
VELTRA_HOST_CODES(VELTRA_DECLARE_HOST_CODE)
#undef VELTRA_DECLARE_HOST_CODE

namespace detail {

enum class CodeKind : std::uint8_t { Dro, Led, Button, UserVar };

struct HostCode {
  CodeKind kind;
  std::int32_t code;
};

#define VELTRA_DESCRIBE_HOST_CODE(kind, name, code) HostCode{CodeKind::kind, code},
inline constexpr HostCode kAllHostCodes[] = {VELTRA_HOST_CODES(VELTRA_DESCRIBE_HOST_CODE)};
#undef VELTRA_DESCRIBE_HOST_CODE

constexpr bool EachCodeOnce() {
  for (std::size_t i = 0; i < std::size(kAllHostCodes); ++i) {
    for (std::size_t j = i + 1; j < std::size(kAllHostCodes); ++j) {
      if (kAllHostCodes[i].kind == kAllHostCodes[j].kind && kAllHostCodes[i].code == kAllHostCodes[j].code) {
        return false;
      }
    }
  }
  return true;
}
static_assert(EachCodeOnce(), "a host code is listed twice under two names");

}  // namespace detail
}  // namespace veltra::host

// Host codes are addressed as Dro::FeedRateOverride and so on.
namespace veltra {
namespace Dro = host::Dro;
namespace Led = host::Led;
namespace Button = host::Button;
namespace UserVar = host::UserVar;
}  // namespace veltra
