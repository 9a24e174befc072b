// What the plugin's own windows are built from besides the standard
// controls: a page that scrolls, a control of a class of its own that
// captures the mouse while dragging and tells its dialog where the pointer
// is, a static subclassed into a link, and the colour a dialog gives a static.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "platform/dialog.h"
#include "platform/driver.h"
#include "platform/file_dialog.h"
#include "platform/shell.h"

namespace {

using namespace platform;
using veltra::testing::RunWithUser;

// Control ids: kPageEdit and the two ids after it (400 to 402) name the page's three controls, so
// they stay clear of kPlaceholder.
constexpr int kPageEdit = 400;
constexpr int kPlaceholder = 500;
constexpr int kLink = 600;
constexpr int kSunken = 601;

// The placeholder is a hidden black frame that is never seen; only its client rectangle is read
// and mapped into the frame, so the page or the curve control can be laid over it.
constexpr std::array kFrameRows = {
    Control(kPlaceholder, ControlClass::Static, "", {7, 7, 150, 60}, kSsBlackFrame).Hidden(),
    DefaultPushButton(kIdOk, "OK", {107, 75, 50, 14}),
};

// The page template is 120 units tall but is resized to the placeholder's 60-unit area, so the
// edit at y=100 starts out of sight and the page has content to scroll.
constexpr std::array kTallPageRows = {
    EditText(kPageEdit, {7, 7, 60, 14}),
    CheckBox(kPageEdit + 1, "Log to file", {7, 25, 60, 10}),
    EditText(kPageEdit + 2, {7, 100, 60, 14}),
};

// Shared outer dialog for the scrolling and curve tests; each test's init handler puts its own
// window over the placeholder.
DialogTemplate Frame(const char* caption) {
  DialogTemplate frame;
  frame.place = {0, 0, 165, 95};
  frame.caption = caption;
  frame.controls = kFrameRows;
  return frame;
}

// A page taller than the place it is shown in, scrolling its content.
struct TallPage {
  // Set when the page gets its init message; stays null until then, so Scroll cannot be used
  // before the page exists.
  Window page = nullptr;
  // Client height at init, taken before the frame shrinks the page, so it is the full content
  // height the scroll range is measured against.
  int fullHeight = 0;
  // Current scroll offset in pixels; the content has been moved up by this much.
  int position = 0;
  // Every scroll request and every wheel delta received, in order, for the test to compare.
  std::vector<std::uint16_t> requests;
  std::vector<int> wheel;

  // Clamps the target to 0..range max so scrolling stops at either end, moves the thumb, then
  // shifts the content by old minus new position. For example, going from 10 to 25 moves the
  // content by -15, which is up.
  void Scroll(int to) {
    ScrollInfo info;
    info.mask = kSifRange;
    GetScrollInfo(page, kSbVert, info);
    to = std::clamp(to, 0, info.max);
    SetScrollPos(page, kSbVert, to, true);
    // ScrollWindow needs the old position, so position is updated only after it.
    ScrollWindow(page, 0, position - to);
    position = to;
  }

  std::intptr_t Procedure(const Message& message) {
    switch (message.id) {
      case kMsgInitDialog:
        page = message.window;
        fullHeight = ClientRect(page).Height();
        return 0;
      case kMsgSize: {
        // The high word of a size message's lparam is the new client height; the largest position
        // is the part of the content that does not fit, e.g. 240 px of content in 120 px shown
        // gives 0..120.
        const int largest = fullHeight - HighWord(static_cast<std::uintptr_t>(message.lparam));
        SetScrollRange(page, kSbVert, 0, largest, true);
        return 0;
      }
      case kMsgVScroll: {
        // Only line-up and line-down move the page; any other request is recorded but moves
        // nothing.
        const std::uint16_t request = LowWord(message.wparam);
        requests.push_back(request);
        if (request == kSbLineDown) Scroll(position + 10);
        if (request == kSbLineUp) Scroll(position - 10);
        return 0;
      }
      case kMsgMouseWheel: {
        // The delta is the signed high word. A negative delta scrolls down by 15 and a positive
        // one up by 15, one step per message whatever its size.
        const auto delta = static_cast<std::int16_t>(HighWord(message.wparam));
        wheel.push_back(delta);
        Scroll(position - (delta > 0 ? 15 : -15));
        // Returning 1 marks the wheel message as handled by the page.
        return 1;
      }
      default:
        return 0;
    }
  }
};

TEST(ScrollingPages, TheScrollBarAndTheWheelOfItsControlsReachThePageWhichMovesItsContent) {
  TallPage tall;
  int editTopBefore = 0;
  int editTopAfter = 0;
  RunWithUser(
      Frame("Scrolling"),
      [&](const Message& message) -> std::intptr_t {
        // Only at init does the frame create the page: a child dialog with a vertical scroll bar,
        // placed over the placeholder.
        if (message.id != kMsgInitDialog) return 0;
        DialogTemplate page;
        page.place = {0, 0, 150, 120};
        page.style = kChildPageStyle | kWsVScroll;
        page.controls = kTallPageRows;
        const Window created =
            CreateModelessDialog(page, message.window, [&](const Message& m) { return tall.Procedure(m); });
        // The placeholder's client rectangle, mapped into the frame's client coordinates, is where
        // the page goes.
        const Rect area = MapRect(ChildById(message.window, kPlaceholder), message.window,
                                  ClientRect(ChildById(message.window, kPlaceholder)));
        // Resizing the page sends it a size message, which sets the scroll range from the shown
        // height.
        SetWindowPos(created, nullptr, area.left, area.top, area.Width(), area.Height(), kSwpNoZOrder | kSwpShowWindow);
        return 1;
      },
      [&](Window dialog) {
        const Window page = tall.page;
        const Window edit = driver::Control(dialog, kPageEdit);
        // Screen top of the first edit before any scrolling, compared after both scrolls.
        editTopBefore = WindowRect(edit).top;
        // The down arrow at the bottom of the scroll bar, right of the client area.
        const Rect client = ClientRect(page);
        const Point arrow{client.right + 8, client.bottom - 8};
        ASSERT_TRUE(driver::MouseDown(page, arrow));
        ASSERT_TRUE(driver::MouseUp(page, arrow));
        // The wheel goes to the focused control, which passes it on to its
        // page (a check box: Wine's single-line edits keep the wheel).
        const Window check = driver::Control(dialog, kPageEdit + 1);
        ASSERT_TRUE(driver::Focus(check));
        ASSERT_TRUE(driver::MouseWheel(check, -kWheelDelta));
        editTopAfter = WindowRect(edit).top;
      });
  ASSERT_FALSE(tall.requests.empty());
  EXPECT_EQ(tall.requests.front(), kSbLineDown);
  EXPECT_EQ(tall.wheel, (std::vector<int>{-kWheelDelta}));
  // One line down (10) plus one wheel notch towards the user (15) gives 25, provided the range
  // reaches at least 25.
  EXPECT_EQ(tall.position, 25);
  // The edit moves up on screen by exactly the scroll position.
  EXPECT_EQ(editTopAfter, editTopBefore - 25);
}

// A control of its own class over a placeholder, as the curve editor has.
class Curve {
 public:
  static constexpr const char* kClass = "TestCurveControl";
  // Posted to the parent on each captured move, with x in wparam and y in lparam.
  static constexpr std::uint32_t kMsgPointer = kMsgUser + 101;

  // Registers the class, then creates the child over the placeholder with id 700. A pointer to the
  // local marker is the creation parameter, which the create message reads while Create is still
  // running.
  void Create(Window dialog) {
    RegisterCustomClass({kClass, kCsDoubleClicks, StandardCursor(StandardCursorKind::Arrow), nullptr});
    const Window placeholder = ChildById(dialog, kPlaceholder);
    const Rect area = MapRect(placeholder, dialog, ClientRect(placeholder));
    int marker = 42;
    window = CreateChildWindow(
        kClass, "", kWsVisible, kWsExStaticEdge, area, dialog, 700,
        [this](const Message& message) { return Procedure(message); }, &marker);
  }

  std::intptr_t Procedure(const Message& message) {
    switch (message.id) {
      case kMsgCreate:
        // Copies the value at once, since the pointer refers to a local of Create.
        createParam = *static_cast<int*>(reinterpret_cast<const CreateStruct*>(message.lparam)->createParams);
        return 0;
      case kMsgLButtonDown:
        // Capture makes later moves reach this control even outside it, as the test's move to
        // (400,-30) needs.
        SetCapture(message.window);
        return 0;
      case kMsgMouseMove:
        // Moves without capture, such as after release, are neither recorded nor posted.
        if (GetCapture() == message.window) {
          // Signed halves, so points above or left of the control keep their negative coordinates.
          const Point at{LowSigned(message.lparam), HighSigned(message.lparam)};
          dragged.push_back(at);
          // Posted rather than sent, so the dialog handles it from its queue. x travels through
          // wparam as an unsigned value and y widens into lparam.
          PostToWindow(Parent(message.window), kMsgPointer, static_cast<std::uintptr_t>(at.x), at.y);
        }
        return 0;
      case kMsgLButtonUp:
        ReleaseCapture();
        return 0;
      // Fills an off-screen bitmap of the client size with yellow and copies it in one blit. The
      // old object is selected back before the bitmap is deleted, because a selected bitmap cannot
      // be deleted.
      case kMsgPaint: {
        PaintInfo paint;
        const DeviceContext dc = BeginPaint(message.window, paint);
        const Rect client = ClientRect(message.window);
        DeviceContext memory = CreateCompatibleDC(dc);
        Bitmap bitmap = CreateCompatibleBitmap(dc, client.Width(), client.Height());
        GdiObject old = SelectObject(memory, bitmap);
        Brush yellow = CreateSolidBrush(Rgb(255, 255, 0));
        FillRect(memory, client, yellow);
        BitBlt(dc, 0, 0, client.Width(), client.Height(), memory, 0, 0, kSrcCopy);
        SelectObject(memory, old);
        DeleteObject(yellow);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(message.window, paint);
        return 0;
      }
      default:
        return DefaultProcedure(message);
    }
  }

  Window window = nullptr;
  int createParam = 0;
  std::vector<Point> dragged;
};

TEST(CustomControls, AControlOfItsOwnClassCapturesTheMouseWhileDraggedAndPostsThePointer) {
  Curve curve;
  std::vector<Point> told;
  std::uint32_t centre = 0;
  RunWithUser(
      Frame("Curve"),
      [&](const Message& message) -> std::intptr_t {
        if (message.id == kMsgInitDialog) curve.Create(message.window);
        if (message.id == Curve::kMsgPointer) {
          told.push_back({static_cast<std::int32_t>(message.wparam), static_cast<std::int32_t>(message.lparam)});
        }
        // Converts the comparison to 1 for init and 0 otherwise.
        return message.id == kMsgInitDialog;
      },
      [&](Window dialog) {
        ASSERT_TRUE(driver::MouseDown(curve.window, {10, 10}));
        ASSERT_TRUE(driver::MouseMove(curve.window, {20, 15}));
        ASSERT_TRUE(driver::MouseMove(curve.window, {400, -30}));  // outside, still captured
        ASSERT_TRUE(driver::MouseUp(curve.window, {400, -30}));
        ASSERT_TRUE(driver::MouseMove(curve.window, {30, 30}));  // released: not dragging
        const auto picture = driver::Capture(curve.window);
        ASSERT_TRUE(picture.has_value());
        // Middle pixel in row-major order: index = (height/2)*width + width/2.
        centre = picture->pixels[static_cast<std::size_t>(picture->height / 2) * picture->width + picture->width / 2];
        (void)dialog;
      });
  EXPECT_EQ(curve.createParam, 42);
  // The press at (10,10) is absent because only moves are recorded, and the move after release is
  // absent too.
  EXPECT_EQ(curve.dragged, (std::vector<Point>{{20, 15}, {400, -30}}));
  // Each posted point reached the dialog, in the order it was dragged.
  EXPECT_EQ(told, curve.dragged);
  // The capture holds 0xAARRGGBB, so the alpha byte is masked off before comparing with yellow.
  EXPECT_EQ(centre & 0xFFFFFF, 0xFFFF00u);
}

// The link's text is the address it opens; the sunken static is used by the colour test, which
// reuses these rows.
constexpr std::array kLinkRows = {
    Control(kLink, ControlClass::Static, "info@example.com", {7, 7, 100, 8}, kSsCenter),
    Control(kSunken, ControlClass::Static, "0", {7, 25, 60, 12}, kSsCenter | kSsSunken),
    DefaultPushButton(kIdOk, "OK", {107, 75, 50, 14}),
};

TEST(LinkLabels, ASubclassedStaticTakesClicksAndSetsItsCursorAndOpensItsTarget) {
  std::vector<std::string> opened;
  // Records each target handed to ShellOpen and answers success.
  SetShellOpenResponder([&](std::string_view target) {
    opened.emplace_back(target);
    return true;
  });
  int cursorRequests = 0;
  DialogTemplate links;
  links.place = {0, 0, 165, 95};
  links.caption = "Links";
  links.controls = kLinkRows;
  RunWithUser(
      links,
      [&](const Message& message) -> std::intptr_t {
        if (message.id != kMsgInitDialog) return 0;
        // Subclassed at init so the hook is in place before the driver clicks; next is the
        // static's own procedure.
        SubclassWindow(ChildById(message.window, kLink), [&](const Message& m, const WindowProcedure& next) {
          switch (m.id) {
            case kMsgNcHitTest:
              return kHtClient;  // a static lets clicks through otherwise
            case kMsgSetCursor:
              ++cursorRequests;
              // Returning 1 keeps the default handling from setting the cursor back.
              SetCursor(StandardCursor(StandardCursorKind::Hand));
              return std::intptr_t{1};
            case kMsgLButtonDown:
              // The address is read from the control's own text, so changing the label changes the
              // target.
              ShellOpen("mailto:" + Text(m.window));
              // The press is then passed on so the static's usual handling still runs.
              return next(m);
            default:
              return next(m);
          }
        });
        return 1;
      },
      [&](Window dialog) { ASSERT_TRUE(driver::Click(driver::Control(dialog, kLink))); });
  // Clears the responder so later tests cannot write into this test's vector once it is gone.
  SetShellOpenResponder(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:info@example.com"}));
  // At least one, since the number of set-cursor messages depends on pointer movement.
  EXPECT_GE(cursorRequests, 1);
}

// A captured pixel as a colour (a picture holds 0xAARRGGBB).
Colour PixelAt(const driver::Picture& picture, int x, int y) {
  // Row-major index y*width + x; the low three bytes become red, green and blue, and alpha is
  // dropped.
  const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
  return Rgb(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
             static_cast<std::uint8_t>(pixel));
}

TEST(StaticColours, ADialogColoursItsSunkenStaticThroughTheColourRequest) {
  constexpr Colour kMint = Rgb(195, 232, 213);
  // The brush is handed back on every colour request while the dialog paints, so it is deleted
  // only after RunWithUser returns.
  Brush mint = CreateSolidBrush(kMint);
  std::optional<driver::Picture> picture;
  Rect field;
  DialogTemplate colours;
  colours.place = {0, 0, 165, 95};
  colours.caption = "Colours";
  colours.controls = kLinkRows;
  RunWithUser(
      colours,
      [&](const Message& message) -> std::intptr_t {
        // The colour request carries the static's window in lparam and its device context in
        // wparam; only the sunken static is coloured.
        if (message.id == kMsgCtlColorStatic && ControlId(reinterpret_cast<Window>(message.lparam)) == kSunken) {
          // The background colour sits behind the text; the returned brush fills the rest of the
          // control.
          SetBkColor(reinterpret_cast<DeviceContext>(message.wparam), kMint);
          return reinterpret_cast<std::intptr_t>(mint);
        }
        return message.id == kMsgInitDialog;
      },
      [&](Window dialog) {
        const Window sunken = driver::Control(dialog, kSunken);
        // Client rectangle in screen coordinates, then made relative to the dialog's outer
        // top-left corner, which the code treats as the capture's origin.
        field = MapRect(sunken, nullptr, ClientRect(sunken));
        const Rect window = WindowRect(dialog);
        field = field.Offset(-window.left, -window.top);
        picture = driver::Capture(dialog);
      });
  DeleteObject(mint);
  ASSERT_TRUE(picture.has_value());
  // Sampled one pixel in from the top-left and two in from the exclusive right and bottom edges,
  // so both points stay inside the client area.
  EXPECT_EQ(PixelAt(*picture, field.left + 1, field.top + 1), kMint);
  EXPECT_EQ(PixelAt(*picture, field.right - 2, field.bottom - 2), kMint);
}

// Siblings that overlap paint in the order they were made, the later over
// the earlier, as Windows paints them: a radio button set on its group
// box's frame line shows its text over the line.
constexpr int kUnder = 602;
constexpr int kOver = 603;
// Under spans x 7..67 and y 7..37; over spans x 37..97 and y 22..52; they overlap in x 37..67 by y
// 22..37 units.
constexpr std::array kOverlapRows = {
    Control(kUnder, ControlClass::Static, "", {7, 7, 60, 30}, kSsSunken),
    Control(kOver, ControlClass::Static, "", {37, 22, 60, 30}, kSsSunken),
    DefaultPushButton(kIdOk, "OK", {107, 75, 50, 14}),
};

TEST(StaticColours, OfOverlappingSiblingsTheLaterOneShowsWhereTheyOverlap) {
  constexpr Colour kUnderColour = Rgb(40, 160, 40);
  constexpr Colour kOverColour = Rgb(200, 40, 40);
  Brush under = CreateSolidBrush(kUnderColour);
  Brush over = CreateSolidBrush(kOverColour);
  std::optional<driver::Picture> picture;
  Rect both;
  DialogTemplate overlap;
  overlap.place = {0, 0, 165, 95};
  overlap.caption = "Overlap";
  overlap.controls = kOverlapRows;
  RunWithUser(
      overlap,
      [&](const Message& message) -> std::intptr_t {
        if (message.id != kMsgCtlColorStatic) return message.id == kMsgInitDialog;
        // Both statics ask for their colour; the control id chooses which brush.
        const bool isOver = ControlId(reinterpret_cast<Window>(message.lparam)) == kOver;
        SetBkColor(reinterpret_cast<DeviceContext>(message.wparam), isOver ? kOverColour : kUnderColour);
        return reinterpret_cast<std::intptr_t>(isOver ? over : under);
      },
      [&](Window dialog) {
        const Window first = driver::Control(dialog, kUnder);
        const Window second = driver::Control(dialog, kOver);
        const Rect a = MapRect(first, nullptr, ClientRect(first));
        const Rect b = MapRect(second, nullptr, ClientRect(second));
        const Rect window = WindowRect(dialog);
        // The overlap runs from the later control's top-left to the earlier one's bottom-right,
        // which holds because over starts right of and below under's start.
        both = Rect{b.left, b.top, a.right, a.bottom}.Offset(-window.left, -window.top);
        picture = driver::Capture(dialog);
      });
  DeleteObject(under);
  DeleteObject(over);
  ASSERT_TRUE(picture.has_value());
  // Both inner corners of the overlap show the later sibling's colour.
  EXPECT_EQ(PixelAt(*picture, both.left + 2, both.top + 2), kOverColour);
  EXPECT_EQ(PixelAt(*picture, both.right - 3, both.bottom - 3), kOverColour);
}

TEST(FileDialogs, AResponderAnswersTheOpenAndSaveDialogs) {
  std::vector<std::string> asked;
  // Answers in place of a real dialog. It records kind, filter, extension and initial path joined
  // by spaces, and cancels every save by returning no path.
  SetFileDialogResponder([&](const FileDialogRequest& request) -> std::optional<std::string> {
    asked.push_back((request.kind == FileDialogKind::Open ? "open " : "save ") + request.filter + " " +
                    request.defaultExtension + " " + request.initialPath);
    if (request.kind == FileDialogKind::Save) return std::nullopt;
    return "curve.crv";
  });
  FileDialogRequest open;
  open.filter = "*.crv|*.crv|All files(*.*)|*.*||";
  open.defaultExtension = "dat";
  open.hideReadOnly = true;
  // Open has no initial path, so its record ends in a space after "dat".
  EXPECT_EQ(ShowFileDialog(open), "curve.crv");
  // Copied from open, so the filter and hideReadOnly carry over; hideReadOnly does not appear in
  // the record.
  FileDialogRequest save = open;
  save.kind = FileDialogKind::Save;
  save.defaultExtension = "crv";
  save.initialPath = "curve.crv";
  EXPECT_EQ(ShowFileDialog(save), std::nullopt);
  SetFileDialogResponder(nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"open *.crv|*.crv|All files(*.*)|*.*|| dat ",
                                             "save *.crv|*.crv|All files(*.*)|*.*|| crv curve.crv"}));
}

}  // namespace
