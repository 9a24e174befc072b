/*
 * Shows the THC voltage graph as a modeless dialog that hosts a custom plot control, with a modal
 * dialog for its scaling options. The dialog procedure records the window in Windows().thcGraph
 * and hands each new-data message to the single ThcGraphControl. That control rescales and redraws
 * its off-screen bitmap under the graph's lock, then invalidates itself; painting copies the
 * bitmap and adds the margins, labels and status line. A right click runs the scaling dialog,
 * which writes the process settings, and TakeOptions then copies them into the control. Opening
 * and ending both go through one WindowOnThread.
 */
#include "ui/thc_graph_window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "settings/process_settings.h"
#include "ui/data_exchange.h"
#include "ui/thc_graph_samples.h"
#include "ui/thc_graph_scale.h"
#include "ui/window_handles.h"
#include "ui/window_thread.h"

namespace veltra::ui {
namespace {

using namespace platform;

enum : int {
  kClear = 1072,
  kPlotPlaceholder = 1023,
  kPlotId = 1024,
  kFixMin = 1009,
  kMinVolts = 1010,
  kFixMax = 1011,
  kMaxVolts = 1012,
  kPeriod = 1013,
  kAutoscaleSeconds = 1014,
  kOnlyLast = 1030,
};

// The plot sits right of a 50-pixel label margin and below a 25-pixel
// status strip; 5 pixels are left on the right and 6 below.
constexpr int kLeftMargin = 50;
constexpr int kTopMargin = 25;
// 50 plus 5 across, and 25 plus 6 down.
constexpr int kWidthTaken = 55;
constexpr int kHeightTaken = 31;
constexpr int kLabelRight = 44;
constexpr int kLabelOffset = 17;
constexpr int kAxisX = 49;
constexpr int kTitleHeight = 14;
// A bound for the lines and labels whatever the samples hold.
constexpr int kMostGridLines = 1000;
// Turns the ring's running total into the seconds shown as t.
constexpr double kSecondsPerSample = 1.0 / kGraphSamplesPerSecond;

constexpr Colour kBackground = Rgb(171, 199, 255);
constexpr Colour kGrid = Rgb(120, 154, 250);
constexpr Colour kMargin = Rgb(128, 168, 252);
constexpr Colour kSamples = Rgb(0, 0, 0);
constexpr Colour kReference = Rgb(0, 250, 0);
constexpr Colour kSweep = Rgb(255, 0, 0);

constexpr const char* kPlotClass = "VeltraThcGraph";

// Template 1019.
constexpr auto kGraphRows = std::to_array<ControlRow>({
    Control(kPlotPlaceholder, ControlClass::Static, "", {4, 5, 316, 180}, kSsBlackFrame, kWsExTransparent).Hidden(),
    PushButton(kClear, "Clear", {4, 189, 50, 14}),
    DefaultPushButton(kIdOk, "Close", {271, 189, 50, 14}),
});
constexpr DialogTemplate kGraphTemplate{
    {0, 0, 324, 207},
    kWsPopup | kWsCaption | kWsSysMenu | kWsMinimizeBox | kDsSetFont | kDs3dLook,
    0,
    "THC voltage graph",
    8,
    "MS Sans Serif",
    kGraphRows};

// Template 1020.
constexpr auto kScalingRows = std::to_array<ControlRow>({
    CheckBox(kFixMax, "Set Umax", {12, 12, 60, 10}),
    EditText(kMaxVolts, {78, 10, 44, 13}).With(kEsAutoHScroll),
    LeftText(-1, "V", {126, 12, 10, 8}),
    CheckBox(kFixMin, "Set Umin", {12, 32, 60, 10}),
    EditText(kMinVolts, {78, 30, 44, 13}).With(kEsAutoHScroll),
    LeftText(-1, "V", {126, 32, 10, 8}),
    LeftText(-1, "Time period", {12, 54, 60, 8}),
    EditText(kPeriod, {78, 52, 44, 13}).With(kEsAutoHScroll),
    LeftText(-1, "sec", {126, 54, 16, 8}),
    CheckBox(kOnlyLast, "For autoscaling use only last", {12, 76, 135, 10}),
    EditText(kAutoscaleSeconds, {78, 92, 44, 13}).With(kEsAutoHScroll),
    LeftText(-1, "sec", {126, 94, 16, 8}),
    DefaultPushButton(kIdOk, "OK", {22, 120, 50, 14}),
    PushButton(kIdCancel, "Cancel", {82, 120, 50, 14}),
});
constexpr DialogTemplate kScalingTemplate{
    {0, 0, 155, 144}, kModalDialogStyle, 0, "Graph scaling options", 8, "MS Sans Serif", kScalingRows};

// The options are exchanged into a copy, which becomes the settings only
// when all of it is valid.
void ExchangeScaling(DataExchange& exchange, settings::GraphSettings& options) {
  exchange.Check(kFixMax, options.GraphFixymax);
  exchange.Float(kMaxVolts, options.GraphYmax, 0.0f, 1000.0f);
  exchange.Check(kFixMin, options.GraphFixymin);
  exchange.Float(kMinVolts, options.GraphYmin, 0.0f, 1000.0f);
  exchange.Integer(kPeriod, options.GraphTper, 5, 120);
  exchange.Check(kOnlyLast, options.GraphOnlylast);
  // GraphTper is exchanged first, and its value is the upper bound for the autoscale seconds.
  exchange.Integer(kAutoscaleSeconds, options.GraphAscsec, 1, options.GraphTper);
}

std::intptr_t ScalingProcedure(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog: {
      DataExchange load(message.window, DataExchange::Direction::Load);
      ExchangeScaling(load, settings::Process().graph);
      return 1;
    }
    case kMsgCommand:
      if (HighWord(message.wparam) != kBnClicked) return 0;
      if (LowWord(message.wparam) == kIdOk) {
        // Saved into a copy, so a refused field leaves the settings as they were and the dialog
        // stays open.
        settings::GraphSettings options = settings::Process().graph;
        DataExchange save(message.window, DataExchange::Direction::Save);
        ExchangeScaling(save, options);
        if (!save.Ok()) return 1;
        settings::Process().graph = options;
        EndDialog(message.window, kIdOk);
        return 1;
      }
      if (LowWord(message.wparam) == kIdCancel) {
        EndDialog(message.window, kIdCancel);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// The plot: an off-screen picture of the samples, redrawn on every new
// sample, and the margins with the figures painted around it. Its state is
// read and written only under the graph's lock, as the ring is.
class ThcGraphControl {
 public:
  bool Create(Window dialog) {
    const Window placeholder = ChildById(dialog, kPlotPlaceholder);
    if (!placeholder) return false;
    static const bool registered =
        RegisterCustomClass({kPlotClass, 0, LoadCursorResource(kGraphCursorId), nullptr});
    // The class is registered once per process, on the first Create. A failed registration is not
    // retried, and every later Create then fails.
    if (!registered) return false;
    // The plot goes where the hidden placeholder is: its screen rectangle, turned into dialog
    // client coordinates.
    const Rect rect = MapRect(nullptr, dialog, WindowRect(placeholder));
    window_ = CreateChildWindow(kPlotClass, "", kWsChild | kWsVisible, kWsExStaticEdge, rect, dialog, kPlotId,
                                [this](const Message& message) { return Procedure(message); });
    return window_ != nullptr;
  }

  void NewSample() {
    if (!window_) return;
    bool axisKept = false;
    TheThcGraph().WithSamples([&](const GraphSamples& ring) {
      const GraphAxis before = axis_;
      RescaleAndDraw(ring);
      // Only bottom and top decide whether the labels in the left margin would move.
      axisKept = before.bottom == axis_.bottom && before.top == axis_.top;
    });
    if (axisKept) {
      // The labels stay: only the plot and the status strip change.
      const Rect changed{kLeftMargin, 0, width_ + kLeftMargin, ClientRect(window_).bottom};
      // Covers the left margin's edge across the plot and its status strip, at full height, so the
      // label column stays. Nothing is erased, since every pixel is repainted.
      InvalidateRect(window_, &changed, false);
    } else {
      InvalidateRect(window_, nullptr, false);
    }
  }

  void Clear() {
    TheThcGraph().WithSamples([&](GraphSamples& ring) {
      // With count and writeIndex at zero the ring reads as empty, so ScaleGraph falls back to the
      // fixed limits or to 0 to 300 V.
      ring.count = 0;
      ring.writeIndex = 0;
      if (window_) RescaleAndDraw(ring);
    });
    if (window_) InvalidateRect(window_, nullptr, false);
  }

  // The scaling options as they are now; a new time period restarts the
  // ring at its write position.
  void TakeOptions() {
    const settings::GraphSettings options = settings::Process().graph;
    TheThcGraph().SetTimePeriod(options.GraphTper);
    TheThcGraph().WithSamples([&](const GraphSamples& ring) {
      options_ = options;
      if (window_) RescaleAndDraw(ring);
    });
  }

 private:
  std::intptr_t Procedure(const Message& message) {
    switch (message.id) {
      case kMsgCreate:
        // Set here as well as from CreateChildWindow's result, so that Resize has the handle
        // during creation.
        window_ = message.window;
        Resize();
        return 0;
      case kMsgPaint:
        Paint();
        return 0;
      case kMsgRButtonDown:
        // The dialog is owned by the graph dialog. After OK, the new options are taken and the
        // whole control, margins included, is erased and repainted.
        if (RunModalDialog(kScalingTemplate, Parent(window_), ScalingProcedure) == kIdOk) {
          TakeOptions();
          InvalidateRect(window_, nullptr, true);
        }
        return 0;
      case kMsgDestroy:
        // Released under the lock so the bitmap does not go while another lock holder draws into
        // it. With window_ null, later NewSample calls return at once.
        TheThcGraph().WithSamples([&](const GraphSamples&) { ReleaseBitmap(); });
        window_ = nullptr;
        return DefaultProcedure(message);
      default:
        return DefaultProcedure(message);
    }
  }

  void Resize() {
    const Rect client = ClientRect(window_);
    const DeviceContext screen = GetDC(window_);
    TheThcGraph().WithSamples([&](const GraphSamples&) {
      ReleaseBitmap();
      // A client area smaller than the margins gives 0, which RescaleAndDraw treats as nothing to
      // draw. The bitmap is still made at least 1 by 1.
      width_ = std::max(0, client.Width() - kWidthTaken);
      height_ = std::max(0, client.Height() - kHeightTaken);
      memory_ = CreateCompatibleDC(screen);
      bitmap_ = CreateCompatibleBitmap(screen, std::max(1, width_), std::max(1, height_));
      SelectObject(memory_, bitmap_);
    });
    ReleaseDC(window_, screen);
    // TakeOptions also draws the first picture into the new bitmap.
    TakeOptions();
    InvalidateRect(window_, nullptr, true);
  }

  // Under the lock.
  void ReleaseBitmap() {
    if (memory_) DeleteDC(memory_);
    if (bitmap_) DeleteObject(bitmap_);
    memory_ = nullptr;
    bitmap_ = nullptr;
  }

  // Under the lock.
  void RescaleAndDraw(const GraphSamples& ring) {
    if (width_ == 0 || height_ == 0 || !memory_) return;
    axis_ = ScaleGraph(ring, options_, height_);
    DrawPlot(ring);
  }

  int Row(double volts) const { return PlotRow(axis_, height_, volts); }

  void HorizontalLine(int y) const {
    MoveToEx(memory_, 0, y, nullptr);
    LineTo(memory_, width_, y);
  }

  // The newest samples sweep from left to right over the oldest, with a
  // gap at the write position.
  void DrawPlot(const GraphSamples& ring) const {
    const Brush background = CreateSolidBrush(kBackground);
    FillRect(memory_, {0, 0, width_, height_}, background);
    DeleteObject(background);

    const Pen grid = CreatePen(kPsSolid, 1, kGrid);
    const GdiObject oldPen = SelectObject(memory_, grid);
    // With bottom 90, top 150 and 10 V divisions this is 6: grid lines at 90 to 140 V, plus the
    // top edge from HorizontalLine(0).
    const double cells = (axis_.top - axis_.bottom) / axis_.division;
    for (int k = 0; k < cells && k < kMostGridLines; ++k) HorizontalLine(Row(axis_.bottom + k * axis_.division));
    HorizontalLine(0);

    const Pen reference = CreatePen(kPsSolid, 1, kReference);
    // A reference level of exactly 0 draws no line. Its pen is made anyway, so the cleanup below
    // can delete all four pens.
    if (ring.referenceLevel != 0.0f) {
      SelectObject(memory_, reference);
      HorizontalLine(Row(ring.referenceLevel));
    }

    const Pen samples = CreatePen(kPsSolid, 1, kSamples);
    SelectObject(memory_, samples);
    const int capacity = ring.capacity;
    const int kept = static_cast<int>(std::min<std::int64_t>(ring.count, capacity));
    std::vector<Point> points;
    auto polyline = [&](int from, int to) {
      points.clear();
      for (int i = from; i < to; ++i) {
        // x is the slot's place in the ring, not its age. It is computed in 64 bits so that i
        // times width cannot overflow.
        points.push_back({static_cast<int>(static_cast<std::int64_t>(i) * width_ / capacity), Row(ring.samples[i])});
      }
      if (points.size() > 1) Polyline(memory_, points);
    };
    // Draws the slots before the write position, then those after it. Skipping the slot at
    // writeIndex leaves the gap between newest and oldest, and a run of one point draws nothing.
    polyline(0, std::min(ring.writeIndex, kept));
    polyline(ring.writeIndex + 1, kept);

    const Pen sweep = CreatePen(kPsSolid, 1, kSweep);
    // No sweep line is drawn while the write position is at the left edge.
    if (ring.writeIndex != 0) {
      SelectObject(memory_, sweep);
      const int x = static_cast<int>(static_cast<std::int64_t>(width_) * ring.writeIndex / capacity);
      MoveToEx(memory_, x, 0, nullptr);
      LineTo(memory_, x, height_);
    }
    // The old pen goes back first, so none of the four pens is selected when it is deleted.
    SelectObject(memory_, oldPen);
    for (const Pen pen : {grid, reference, samples, sweep}) DeleteObject(pen);
  }

  void Paint() {
    PaintInfo paint;
    const DeviceContext dc = BeginPaint(window_, paint);
    const Rect client = ClientRect(window_);
    TheThcGraph().WithSamples([&](const GraphSamples& ring) {
      // The bitmap lands at (50, 25). The four fills below cover the top strip, left column,
      // bottom row and right column around it.
      if (memory_) BitBlt(dc, kLeftMargin, kTopMargin, width_, height_, memory_, 0, 0, kSrcCopy);
      const Brush margin = CreateSolidBrush(kMargin);
      FillRect(dc, {kLeftMargin, 0, kLeftMargin + width_, kTopMargin}, margin);
      FillRect(dc, {0, 0, kLeftMargin, height_ + kTopMargin}, margin);
      FillRect(dc, {0, height_ + kTopMargin, client.right, client.bottom}, margin);
      FillRect(dc, {kLeftMargin + width_, 0, client.right, height_ + kTopMargin}, margin);
      DeleteObject(margin);

      char text[128];
      SelectObject(dc, StockObject(kSystemFont));
      SetBkMode(dc, kTransparent);
      SetTextColor(dc, Rgb(0, 0, 0));
      SetTextAlign(dc, kTaLeft | kTaTop);
      // t is the ring's total count of samples times the seconds per sample; T is the configured
      // period.
      std::snprintf(text, sizeof text, "div=%g V,  U=%6.2f V, t=%3.1f sec, T=%d sec", axis_.division,
                    static_cast<double>(ring.lastSample), static_cast<double>(ring.total) * kSecondsPerSample,
                    options_.GraphTper);
      TextOutAt(dc, 60, 1, text);

      SelectObject(dc, StockObject(kAnsiVarFont));
      SetBkMode(dc, kOpaque);
      SetBkColor(dc, kMargin);
      SetTextAlign(dc, kTaRight | kTaTop);
      // The top label too, however the division's sum rounds.
      for (int k = 0; k < kMostGridLines; ++k) {
        // The tolerance keeps the top label when bottom plus k divisions lands a hair above top.
        // The count cap bounds the loop.
        const double volts = axis_.bottom + k * axis_.division;
        if (volts > axis_.top + 0.000001) break;
        std::snprintf(text, sizeof text, "%6.2f", volts);
        // Row is relative to the plot, which starts 25 pixels down, so adding 17 puts each label's
        // top 8 pixels above its grid line.
        TextOutAt(dc, kLabelRight, Row(volts) + kLabelOffset, text);
      }

      const Pen axis = CreatePen(kPsSolid, 1, kGrid);
      const GdiObject oldPen = SelectObject(dc, axis);
      MoveToEx(dc, kAxisX, 0, nullptr);
      LineTo(dc, kAxisX, client.bottom);
      // The right border runs 5 pixels in from the edge, from the plot's top to 6 pixels above the
      // bottom.
      MoveToEx(dc, client.right - 5, kTopMargin, nullptr);
      LineTo(dc, client.right - 5, client.bottom - 6);
      SelectObject(dc, oldPen);
      DeleteObject(axis);

      SelectObject(dc, TitleFont());
      SetBkMode(dc, kTransparent);
      SetTextAlign(dc, kTaCenter | kTaTop);
      TextOutAt(dc, kLeftMargin / 2, 0, "U [V]");
    });
    EndPaint(window_, paint);
  }

  // Semibold, 14 pixels, in the face of the window's font.
  Font TitleFont() {
    if (!titleFont_) {
      // The face comes from the dialog's font, asked for by message. The font is made on the first
      // paint and kept.
      FontSpec spec = DescribeFont(reinterpret_cast<Font>(SendToWindow(Parent(window_), kMsgGetFont)));
      spec.height = -kTitleHeight;
      spec.width = 0;
      spec.weight = kFwSemiBold;
      titleFont_ = CreateFontFrom(spec);
    }
    return titleFont_;
  }

  Window window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  DeviceContext memory_ = nullptr;
  Bitmap bitmap_ = nullptr;
  GraphAxis axis_;
  settings::GraphSettings options_;
  Font titleFont_ = nullptr;
};

ThcGraphControl& Plot() {
  // One control for the process, shared by each graph window that is opened.
  static ThcGraphControl plot;
  return plot;
}

// Centred over the owner's client area, taken as screen coordinates.
void Centre(Window window) {
  const Window owner = Parent(window);
  // Without an owner, the whole screen is the area. An 800-pixel area and a 500-pixel window give
  // x = 150.
  const Rect area = owner ? ClientRect(owner) : Rect{0, 0, SystemMetric(kSmCxScreen), SystemMetric(kSmCyScreen)};
  const Rect outer = WindowRect(window);
  SetWindowPos(window, nullptr, (area.Width() - outer.Width()) / 2, (area.Height() - outer.Height()) / 2, 0, 0,
               kSwpNoSize | kSwpNoZOrder | kSwpShowWindow);
}

std::intptr_t GraphProcedure(const Message& message) {
  switch (message.id) {
    case kMsgInitDialog:
      // Recorded so that OpenThcGraphWindow and EndThcGraphWindowThread find this window.
      Windows().thcGraph = message.window;
      Plot().Create(message.window);
      // Shown once it is whole.
      Centre(message.window);
      return 1;
    case kMsgNewData:
      Plot().NewSample();
      return 1;
    case kMsgCommand:
      if (HighWord(message.wparam) != kBnClicked) return 0;
      switch (LowWord(message.wparam)) {
        case kClear:
          Plot().Clear();
          return 1;
        // Both cases destroy the modeless dialog rather than ending it.
        case kIdOk:  // "Close"
        case kIdCancel:  // Escape or the close box
          DestroyWindow(message.window);
          return 1;
        default:
          return 0;
      }
    case kMsgDestroy: {
      Window closing = message.window;
      // Cleared only while it still holds this window, so a handle another window has stored since
      // then is kept.
      Windows().thcGraph.compare_exchange_strong(closing, nullptr);
      return 0;
    }
    default:
      return 0;
  }
}

// Passed to OpenOrRaise to make the window.
Window CreateGraphWindow(Window owner) { return CreateModelessDialog(kGraphTemplate, owner, GraphProcedure); }

WindowOnThread& Thread() {
  static WindowOnThread thread;
  return thread;
}

}  // namespace

void OpenThcGraphWindow() { Thread().OpenOrRaise(Windows().thcGraph, CreateGraphWindow); }

void EndThcGraphWindowThread() { Thread().End(Windows().thcGraph); }

}  // namespace veltra::ui
