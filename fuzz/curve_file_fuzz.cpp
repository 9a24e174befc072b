// The ramp curve editor's files (.crv): any bytes as the text of a file the
// user opens, read as the editor reads it, then written and read back, and
// the curve fitted and evaluated as the drawing, the pointer's hit test and
// the cycle's laser power take it.
//
// Beyond the sanitizers (float-to-integer overflow among them) it checks
// what the reader promises: 2 to 20 points, the first feed 0, the last 100,
// every value within 0..100; that writing and reading again settles after
// one round; and that the fitted curve is finite wherever it is evaluated.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/curve_spline.h"
#include "settings/ramp_curve.h"
#include "ui/curve_editor_dialog.h"

namespace {

using veltra::settings::RampCurve;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "curve_file: %s\n", what);
  std::abort();
}

bool Within(double value) { return value >= 0.0 && value <= 100.0; }

bool SameCurve(const RampCurve& a, const RampCurve& b) {
  if (a.LCurveCnt != b.LCurveCnt) return false;
  for (int i = 0; i < a.LCurveCnt; ++i) {
    if (a.feed[static_cast<std::size_t>(i)] != b.feed[static_cast<std::size_t>(i)]) return false;
    if (a.duty[static_cast<std::size_t>(i)] != b.duty[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RampCurve curve;
  if (!ui::ReadCurveFile(text, curve)) return 0;

  const int count = curve.LCurveCnt;
  if (count < 2 || count > settings::kRampCurveMaxPoints) Finding("a curve read with a point count out of 2..20");
  if (curve.feed[0] != 0.0 || curve.feed[static_cast<std::size_t>(count - 1)] != 100.0) {
    Finding("a curve read that does not run from feed 0 to feed 100");
  }
  for (int i = 0; i < count; ++i) {
    if (!Within(curve.feed[static_cast<std::size_t>(i)]) || !Within(curve.duty[static_cast<std::size_t>(i)])) {
      Finding("a curve read with a value outside 0..100");
    }
  }

  // What the editor saves reads back as the same file after one round: the
  // first reading may only lose digits beyond the file's six decimals.
  RampCurve once;
  if (!ui::ReadCurveFile(ui::CurveFileText(curve), once)) Finding("a saved curve does not read back");
  RampCurve twice;
  if (!ui::ReadCurveFile(ui::CurveFileText(once), twice) || !SameCurve(once, twice)) {
    Finding("saving and reading a curve again changes it");
  }

  // The drawing samples every feed in 0..100, the hit test whole percents,
  // the cycle any path speed (above 100 % too).
  settings::CurveSpline spline;
  spline.Fit(curve);
  for (int step = 0; step <= 1000; ++step) {
    if (!std::isfinite(spline.Evaluate(step * 0.1))) Finding("the fitted curve is not finite within 0..100");
  }
  for (double feed : {-1.0, 150.0, 1e9}) {
    if (!std::isfinite(spline.Evaluate(feed))) Finding("the fitted curve is not finite beyond 0..100");
  }
  return 0;
}
