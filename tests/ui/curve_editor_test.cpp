// The ramp curve editor as a user meets it through the General page's
// "Edit..." button: the drawing, the mouse, the files and the nominal feed
// rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialog_user.h"
#include "host/host_blocks.h"
#include "platform/driver.h"
#include "platform/file_dialog.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "plugin_fixture.h"
#include "settings/curve_spline.h"
#include "ui/config_dialog.h"
#include "ui/curve_control.h"
#include "ui/curve_editor_dialog.h"

namespace veltra {
namespace {

namespace driver = platform::driver;
using testing::PluginTest;

// The "Edit..." button on the General page; InEditor clicks it to open the editor.
constexpr int kEditCurve = 1005;
constexpr int kReset = 1015;
// Shows the feed and duty under the mouse as whole percentages, in the form the drag test builds.
constexpr int kReadout = 1017;
constexpr int kLoad = 1018;
constexpr int kSave = 1019;
// The nominal feed rate field, stored in the curve's LMaxFeed.
constexpr int kNominalFeed = 1020;

// Sets LCurveCnt from the pair count and fills feed and duty in order; callers here pass at most
// twenty pairs, and every other field keeps the value a new RampCurve has.
settings::RampCurve Curve(std::vector<std::pair<double, double>> points) {
  settings::RampCurve curve;
  curve.LCurveCnt = static_cast<std::int32_t>(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    curve.feed[i] = points[i].first;
    curve.duty[i] = points[i].second;
  }
  return curve;
}

// Reads only the first LCurveCnt entries, so values left in the arrays past the count never enter
// a comparison.
std::vector<std::pair<double, double>> Points(const settings::RampCurve& curve) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < curve.LCurveCnt; ++i) points.emplace_back(curve.feed[i], curve.duty[i]);
  return points;
}

// The curve area's window inside the editor, with its client size.
struct Area {
  platform::Window window = nullptr;
  int width = 0;
  int height = 0;
  // The pixel of a feed and duty, as the control places points.
  // The pixel of a feed and duty, as the control places points (the right
  // and bottom edges taken one pixel in, where the mouse can be).
  platform::Point At(double feed, double duty) const {
    // With a 195-pixel square: At(30, 30) is (trunc(58.5), trunc(136.5)) = (58, 136); At(100, 100)
    // is (min(195, 194), 0) = (194, 0); At(0, 0) is (0, min(195, 194)) = (0, 194). Feed runs left
    // to right, duty bottom to top.
    return {std::min(static_cast<int>(feed * width / 100), width - 1),
            std::min(static_cast<int>(height - height * duty / 100), height - 1)};
  }
};

// Looks only at the editor's direct children for the curve control's class name; with none found
// it returns an Area with a null window, which the tests check before use. The client size is
// taken since At places points in client coordinates.
Area CurveArea(platform::Window editor) {
  for (platform::Window child = platform::FirstChild(editor); child; child = platform::NextSibling(child)) {
    if (platform::ClassName(child) == "VeltraCurveControl") {
      const platform::Rect client = platform::ClientRect(child);
      return {child, client.Width(), client.Height()};
    }
  }
  return {};
}

// Press, move through each path point, then release at the last point reached; with an empty path
// the release is at the press point, which makes a plain click.
void Drag(const Area& area, platform::Point from, std::initializer_list<platform::Point> path) {
  driver::MouseDown(area.window, from);
  platform::Point last = from;
  for (const platform::Point& point : path) {
    driver::MouseMove(area.window, point);
    last = point;
  }
  driver::MouseUp(area.window, last);
}

class CurveEditorTest : public PluginTest {
 protected:
  void SetUp() override {
    StartPlugin();
    // All six axes are zeroed first so axis 2's 50 is the fastest; the nominal feed test changes
    // only this axis.
    for (std::uint32_t axis = 0; axis < 6; ++axis) host.Write(PlannerBlock::AxisMaxVelocity, axis, 0.0);
    host.Write(PlannerBlock::AxisMaxVelocity, 2, 50.0);  // 3000 units a minute
    // Curve files are written in the folder that holds the test profile.
    folder_ = std::filesystem::path(ProfilePath()).parent_path();
  }
  // Drops the responder so no later test gets its file dialogs answered with this test's path.
  void TearDown() override { platform::SetFileDialogResponder(nullptr); }

  // Opens the editor from the General page and lets the user work in it;
  // true when the configuration dialog then ended with OK.
  bool InEditor(const std::function<void(platform::Window editor)>& user) {
    // The Edit button is on General, so the dialog must open there.
    ui::TheConfigDialog().LastPageIndex = 0;
    bool ok = false;
    testing::WithUser(
        "VELTRA configuration", [&] { ok = ui::TheConfigDialog().Run(); },
        [&](platform::Window dialog) {
          const platform::Window edit = driver::Control(dialog, kEditCurve);
          // The click on Edit does not come back while the editor is open, so it runs on its own
          // thread while this one waits for the "Edit curve" window.
          std::thread opener([&] { driver::Click(edit); });
          const platform::Window editor = driver::WaitForWindow("Edit curve");
          if (editor) user(editor);
          // A callback that left the editor open gets it cancelled here, since the opener thread
          // cannot be joined while the editor is still up.
          if (editor && platform::IsWindow(editor) && driver::IsVisible(editor)) {
            driver::Click(driver::Control(editor, platform::kIdCancel));
          }
          opener.join();
          // The configuration dialog always ends with OK, so whatever the editor stored in the
          // General page is committed.
          driver::Click(driver::Control(dialog, platform::kIdOk));
        });
    return ok;
  }

  // File dialogs answered with this path; the requests are kept.
  void AnswerFiles(const std::string& path) {
    // Every file dialog is answered as if the user picked path; each request is kept so tests can
    // check its kind, filter and names.
    platform::SetFileDialogResponder([this, path](const platform::FileDialogRequest& request) {
      requests_.push_back(request);
      return std::optional<std::string>(path);
    });
  }

  // The General page's curve: what the editor opens with and what it writes back on OK.
  settings::RampCurve& curve() { return ui::TheConfigDialog().general.curve; }

  std::filesystem::path folder_;
  std::vector<platform::FileDialogRequest> requests_;
};

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the "\r\n" line ends exactly as written.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // editor reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// Renders a curve into a bitmap and checks single pixels of the grid, the points and the curve
// against the drawing formulas.
TEST(CurveDrawing, GridPointsAndCurveSitWhereTheirFormulasPutThem) {
  // A size that is no multiple of ten shows how each position is rounded.
  constexpr int kSize = 195;
  const settings::RampCurve curve = Curve({{0, 0}, {50, 80}, {100, 100}});
  // A memory context holding a 195 by 195 bitmap that matches the screen; the screen context is
  // needed only to make the two and is released at once.
  platform::DeviceContext screen = platform::GetDC(nullptr);
  platform::DeviceContext dc = platform::CreateCompatibleDC(screen);
  platform::Bitmap bitmap = platform::CreateCompatibleBitmap(screen, kSize, kSize);
  platform::ReleaseDC(nullptr, screen);
  platform::GdiObject previous = platform::SelectObject(dc, bitmap);
  ui::CurveControl::Render(dc, kSize, kSize, curve);

  constexpr platform::Colour kGrid = platform::Rgb(190, 190, 190);
  constexpr platform::Colour kBlack = platform::Rgb(0, 0, 0);
  constexpr platform::Colour kWhite = platform::Rgb(255, 255, 255);
  // Vertical line 1 at trunc(195 / 10) = 19; horizontal line 1 at
  // trunc(195 - 19.5) = 175, line 9 at trunc(195 - 175.5) = 19.
  EXPECT_EQ(platform::GetPixel(dc, 19, 100), kGrid);
  // One column right of the grid line is background, so the line is one pixel wide.
  EXPECT_EQ(platform::GetPixel(dc, 20, 100), kWhite);
  EXPECT_EQ(platform::GetPixel(dc, 120, 175), kGrid);
  EXPECT_EQ(platform::GetPixel(dc, 120, 176), kWhite);
  EXPECT_EQ(platform::GetPixel(dc, 160, 19), kGrid);
  // The diagonal from the lower left to the upper right corner.
  EXPECT_EQ(platform::GetPixel(dc, 60, kSize - 1 - 60), kGrid);
  // The middle point's square: centre (trunc(97.5 + 0.5), trunc(39 + 0.5)) =
  // (98, 39), from (95, 36) to (102, 43) exclusive.
  for (const platform::Point corner : {platform::Point{95, 36}, {101, 36}, {95, 42}, {101, 42}}) {
    EXPECT_EQ(platform::GetPixel(dc, corner.x, corner.y), kBlack) << corner.x << "," << corner.y;
  }
  // Column 102 lies just past the square; (96, 37), one pixel in from a corner, is not black
  // either, so the square's inside is not filled in black.
  EXPECT_NE(platform::GetPixel(dc, 102, 37), kBlack);
  EXPECT_NE(platform::GetPixel(dc, 96, 37), kBlack);
  // The curve at a few columns.
  settings::CurveSpline spline;
  spline.Fit(curve);
  // For each column the feed is px * 100 / 195; the spline's duty there is clamped to 0..100 and
  // turned into a row rounded to the nearest pixel, and that pixel must be black.
  for (const int px : {30, 70, 140, 180}) {
    const double v = std::clamp(spline.Evaluate(px * 100.0 / kSize), 0.0, 100.0);
    const int y = static_cast<int>(kSize - v * kSize / 100 + 0.5);
    EXPECT_EQ(platform::GetPixel(dc, px, y), kBlack) << "column " << px;
  }
  // The old object goes back into the context before the bitmap is deleted, so the bitmap is no
  // longer selected when it is freed.
  platform::SelectObject(dc, previous);
  platform::DeleteObject(bitmap);
  platform::DeleteDC(dc);
}

// ReadCurveFile reads feed and duty pairs split by any white space. It keeps the first twenty,
// sets the first feed to 0 and the last to 100, clamps every value to 0..100 and keeps the file's
// order. A bad or half pair, a value that is not finite, fewer than two pairs or empty text make
// it return false.
TEST(CurveFile, ReadingTakesAtMostTwentyPairsFixesTheEndsAndLimitsTheValues) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
    std::vector<std::pair<double, double>> points;
  };
  std::string twentyFive;
  std::vector<std::pair<double, double>> firstTwenty;
  for (int i = 0; i < 25; ++i) {
    twentyFive += std::to_string(i * 4) + " " + std::to_string(i) + "\n";
    // The twentieth pair read is i = 19, feed 76, which becomes 100 as the last point.
    if (i < 20) firstTwenty.emplace_back(i == 19 ? 100 : i * 4, i);
  }
  const std::vector<Case> cases = {
      {"the ends moved", "10 20\r\n50 60\r\n80 90\r\n", true, {{0, 20}, {50, 60}, {100, 90}}},
      {"25 pairs", twentyFive, true, firstTwenty},
      {"any white space", "  0\t5\n\n 40   45 100 100", true, {{0, 5}, {40, 45}, {100, 100}}},
      {"limited", "0 -5\r\n150 50\r\n-3 300\r\n", true, {{0, 0}, {100, 50}, {100, 100}}},
      {"file order kept", "0 0\r\n70 70\r\n30 30\r\n100 100\r\n", true, {{0, 0}, {70, 70}, {30, 30}, {100, 100}}},
      {"up to the first bad pair", "0 0\r\n50 x\r\n100 100\r\n", false, {}},
      {"one pair", "50 50\r\n", false, {}},
      {"a half pair", "0 0\r\n100", false, {}},
      {"not finite", "0 0\r\nnan 5\r\n100 100\r\n", false, {}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    // Every case starts from the same two-point line, so no case sees what another read; when
    // reading fails the curve is not checked.
    settings::RampCurve curve = Curve({{0, 0}, {100, 100}});
    EXPECT_EQ(ui::ReadCurveFile(c.text, curve), c.read) << c.what;
    if (c.read) {
      EXPECT_EQ(Points(curve), c.points) << c.what;
    }
  }
}

TEST_F(CurveEditorTest, SavingTheDefaultCurveWritesTwoLinesAndLoadingTakesAFileBack) {
  curve() = Curve({{0, 0}, {100, 100}});
  const auto path = folder_ / "default.crv";
  AnswerFiles(path.string());
  // The button alone writes the file; InEditor then cancels the editor and the file stays written.
  InEditor([&](platform::Window editor) { driver::Click(driver::Control(editor, kSave)); });
  EXPECT_EQ(ReadFile(path), "0.000000 0.000000\r\n100.000000 100.000000\r\n");

  WriteFile(path, "10 20\r\n40 50\r\n80 90\r\n");
  InEditor([&](platform::Window editor) {
    driver::Click(driver::Control(editor, kLoad));
    // OK keeps the loaded curve; its first and last feeds come back as 0 and 100, as the reading
    // rules give.
    driver::Click(driver::Control(editor, platform::kIdOk));
  });
  EXPECT_EQ(Points(curve()), (std::vector<std::pair<double, double>>{{0, 20}, {40, 50}, {100, 90}}));
  ASSERT_EQ(requests_.size(), 2u);
  // Save asks for "crv" files with an overwrite prompt and no initial name; Open uses "dat" as its
  // default extension.
  EXPECT_EQ(requests_[0].kind, platform::FileDialogKind::Save);
  EXPECT_EQ(requests_[0].defaultExtension, "crv");
  EXPECT_EQ(requests_[0].filter, "*.crv|*.crv|All files(*.*)|*.*||");
  EXPECT_TRUE(requests_[0].overwritePrompt);
  EXPECT_EQ(requests_[0].initialPath, "");
  // The path chosen last is the next dialog's initial name.
  EXPECT_EQ(requests_[1].kind, platform::FileDialogKind::Open);
  EXPECT_EQ(requests_[1].defaultExtension, "dat");
  // The name carries over even between two openings of the editor.
  EXPECT_EQ(requests_[1].initialPath, path.string());
  EXPECT_TRUE(boxes.Texts().empty());
}

// A file that reads as invalid resets the curve to the straight line from (0, 0) to (100, 100) and
// says so; a file that cannot be opened leaves the curve as it was and names its path.
TEST_F(CurveEditorTest, AnInvalidFileGivesTheStraightLineAndAMissingOneChangesNothing) {
  const auto invalid = folder_ / "invalid.crv";
  WriteFile(invalid, "50 50\r\n");
  curve() = Curve({{0, 10}, {50, 60}, {100, 90}});
  AnswerFiles(invalid.string());
  InEditor([&](platform::Window editor) {
    driver::Click(driver::Control(editor, kLoad));
    driver::Click(driver::Control(editor, platform::kIdOk));
  });
  EXPECT_EQ(Points(curve()), (std::vector<std::pair<double, double>>{{0, 0}, {100, 100}}));

  curve() = Curve({{0, 10}, {50, 60}, {100, 90}});
  const auto missing = folder_ / "missing.crv";
  AnswerFiles(missing.string());
  InEditor([&](platform::Window editor) {
    driver::Click(driver::Control(editor, kLoad));
    driver::Click(driver::Control(editor, platform::kIdOk));
  });
  EXPECT_EQ(Points(curve()), (std::vector<std::pair<double, double>>{{0, 10}, {50, 60}, {100, 90}}));
  // One message per load, in load order, each with exactly this text.
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Loadin error - Invalid file.",
                                                     "Cannot open the curve file " + missing.string() + "."}));
}

// Dragging (30, 30) through (50, 40) to (80, 40) carries it past the point at feed 60, so the
// order becomes 0, 60, 80, 100; dragging the point now second, (60, 60), above the area removes it
// and leaves three points.
TEST_F(CurveEditorTest, APointDraggedPastItsNeighbourSwapsAndOneDraggedOutGoes) {
  curve() = Curve({{0, 0}, {30, 30}, {60, 60}, {100, 100}});
  settings::RampCurve afterSwap;
  std::string readout;
  std::string expectedReadout;
  InEditor([&](platform::Window editor) {
    const Area area = CurveArea(editor);
    ASSERT_TRUE(area.window);
    // The area is laid out square, so feed and duty use the same pixel scale.
    EXPECT_EQ(area.width, area.height);  // made square
    Drag(area, area.At(30, 30), {area.At(50, 40), area.At(80, 40)});
    readout = driver::ControlText(driver::Control(editor, kReadout));
    const platform::Point end = area.At(80, 40);
    // Both percentages come from the pixel with integer division: feed is x * 100 / width, duty is
    // (height - y) * 100 / height.
    expectedReadout = " Feed: " + std::to_string(end.x * 100 / area.width) + " %\r\n Duty: " +
                      std::to_string((area.height - end.y) * 100 / area.height) + " %";
    // Read while the editor is still open; it still holds four points with feed 30 second, so the
    // editor works on its own copy.
    afterSwap = curve();
    // The point now second goes out at the top.
    Drag(area, area.At(60, 60), {area.At(60, 80), {area.At(60, 80).x, -5}});
    driver::Click(driver::Control(editor, platform::kIdOk));
  });
  // The page's curve is untouched until OK.
  EXPECT_EQ(afterSwap.LCurveCnt, 4);
  EXPECT_EQ(afterSwap.feed[1], 30);
  // The dragged point went past (60, 60) and took its place; then (60, 60),
  // now second, was dragged out.
  ASSERT_EQ(curve().LCurveCnt, 3);
  EXPECT_EQ(curve().feed[0], 0);
  // Compared with a tolerance, since the stored values come back from pixels and not from the
  // percentages passed to At.
  EXPECT_NEAR(curve().feed[1], 80, 0.5);
  EXPECT_NEAR(curve().duty[1], 40, 0.5);
  EXPECT_EQ(curve().feed[2], 100);
  EXPECT_EQ(readout, expectedReadout);
}

// A click on the curve adds a point, up to twenty in all. The last point dragged to (70, 40) keeps
// feed 100 and takes only the new duty. A right click on an end point removes nothing, while one
// on an inner point removes it.
TEST_F(CurveEditorTest, AClickOnTheCurveAddsAPointUpToTwentyAndEndPointsMoveOnlyUpAndDown) {
  curve() = Curve({{0, 0}, {100, 100}});
  InEditor([&](platform::Window editor) {
    const Area area = CurveArea(editor);
    ASSERT_TRUE(area.window);
    // On the straight line at 50 %; then the last point pulled left and down.
    Drag(area, area.At(50, 50), {area.At(50, 50)});
    Drag(area, area.At(100, 100), {area.At(70, 40)});
    // Right clicks on the ends do nothing.
    driver::MouseDown(area.window, area.At(0, 0), driver::Button::Right);
    driver::Click(driver::Control(editor, platform::kIdOk));
  });
  ASSERT_EQ(curve().LCurveCnt, 3);
  EXPECT_EQ(curve().feed[0], 0);
  EXPECT_NEAR(curve().feed[1], 50, 1);
  EXPECT_NEAR(curve().duty[1], 50, 1);
  EXPECT_EQ(curve().feed[2], 100);
  EXPECT_NEAR(curve().duty[2], 40, 1);

  std::vector<std::pair<double, double>> twenty;
  // Twenty points evenly spaced on the diagonal, about 5.26 apart, so the curve is full.
  for (int i = 0; i < 20; ++i) twenty.emplace_back(i * 100.0 / 19, i * 100.0 / 19);
  curve() = Curve(twenty);
  InEditor([&](platform::Window editor) {
    const Area area = CurveArea(editor);
    // Between two points, on the line, far enough from both.
    const double between = 100.0 / 19 * 9.5;
    // With twenty points no point is added here; the count of 19 below comes only from the right
    // click.
    Drag(area, area.At(between, between), {area.At(between, between)});
    // A point still moves, and a right click removes another.
    Drag(area, area.At(twenty[5].first, twenty[5].second), {area.At(twenty[5].first, 10)});
    driver::MouseDown(area.window, area.At(twenty[15].first, twenty[15].second), driver::Button::Right);
    driver::Click(driver::Control(editor, platform::kIdOk));
  });
  ASSERT_EQ(curve().LCurveCnt, 19);
  EXPECT_NEAR(curve().duty[5], 10, 1);
  // Once point 15 is removed, the old point 16 moves into index 15.
  EXPECT_NEAR(curve().feed[15], twenty[16].first, 1e-9);
}

// A hand-edited profile can hold any reals for the points: the editor
// draws them and follows the mouse over them without an undefined
// conversion (the sanitizers stop the test at one), and Cancel leaves them.
TEST_F(CurveEditorTest, PointsFarOffTheAreaAreDrawnAndHoveredSafely) {
  // Feeds and duties far outside 0..100, a NaN and values close to zero.
  const std::vector<settings::RampCurve> curves = {
      Curve({{0, 0}, {1e300, -1e300}, {100, 100}}),
      Curve({{-1e300, 1e300}, {50, std::numeric_limits<double>::quiet_NaN()}, {100, 100}}),
      Curve({{0, 0}, {1e-300, 100}, {2e-300, 0}, {100, 1e200}}),
  };
  for (const settings::RampCurve& far : curves) {
    curve() = far;
    InEditor([&](platform::Window editor) {
      const Area area = CurveArea(editor);
      ASSERT_TRUE(area.window);
      // Lets the editor finish drawing before the mouse moves over it.
      driver::Settle(editor);
      // Over the lower left and upper right corners, the centre and near the upper left, then a
      // click at the bottom middle.
      for (const platform::Point point : {area.At(0, 0), area.At(50, 50), area.At(100, 100), area.At(1, 99)}) {
        driver::MouseMove(area.window, point);
      }
      driver::MouseDown(area.window, area.At(50, 0));
      driver::MouseUp(area.window, area.At(50, 0));
    });
    // Nothing clicks OK in the editor, so InEditor cancels it and the page's curve keeps its point
    // count.
    EXPECT_EQ(curve().LCurveCnt, far.LCurveCnt);
  }
}

// The limit is the fastest axis's velocity in units per second times 60: 50 gives 3000, so 3000
// passes and 3001 fails; anything below 1 fails; with every axis at 0 the limit is 0 and even 1
// fails. A refusal keeps the editor open with one message and LMaxFeed stays 1000.
TEST_F(CurveEditorTest, TheNominalFeedRateIsLimitedByTheFastestAxis) {
  struct Case {
    double fastest;  // units per second
    const char* typed;
    bool accepted;
  };
  for (const Case& c : {Case{50, "3000", true}, Case{50, "3001", false}, Case{50, "0.5", false},
                        Case{0, "1", false}}) {
    host.Write(PlannerBlock::AxisMaxVelocity, 2, c.fastest);
    // The curve is reset for each case, so the editor opens on 1000 even after a case that stored
    // 3000.
    curve() = Curve({{0, 0}, {100, 100}});
    const std::size_t shownBefore = boxes.Texts().size();
    bool openAfterOk = false;
    std::string shownFeed;
    InEditor([&](platform::Window editor) {
      shownFeed = driver::ControlText(driver::Control(editor, kNominalFeed));
      driver::Click(driver::Control(editor, kReset));
      driver::Type(driver::Control(editor, kNominalFeed), c.typed);
      driver::Click(driver::Control(editor, platform::kIdOk));
      // The editor still open after OK means the typed value was refused.
      openAfterOk = platform::IsWindow(editor) && driver::IsVisible(editor);
    });
    EXPECT_EQ(shownFeed, "1000") << c.typed;
    EXPECT_EQ(openAfterOk, !c.accepted) << c.typed;
    EXPECT_EQ(curve().LMaxFeed, c.accepted ? std::stod(c.typed) : 1000.0) << c.typed;
    EXPECT_EQ(boxes.Texts().size(), shownBefore + (c.accepted ? 0 : 1)) << c.typed;
  }
  // The last case's message: with a limit of 0 the range reads from 1 to 0.
  EXPECT_EQ(boxes.Texts().back(), "Please enter a number between 1 and 0.");
}

}  // namespace
}  // namespace veltra
