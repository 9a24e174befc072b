// The windows on Linux: opening a dialog with a tab control and its first
// page, and switching the page (the old page's window destroyed, the new one
// created from its template, placed in the tab's display area and painted),
// as the configuration dialog does on every tab change. A switch should take
// well under a frame (16 ms). The page is as busy as the busiest settings
// page: about a hundred statics, edits, check boxes and drop-down lists.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "platform/dialog.h"

namespace {

using namespace platform;

constexpr int kTab = 1008;
constexpr int kPages = 7;

constexpr std::array kFrameRows = {
    DefaultPushButton(kIdOk, "OK", {115, 209, 50, 14}),
    PushButton(kIdCancel, "Cancel", {171, 209, 50, 14}),
    Control(kTab, ControlClass::TabControl, "Tab1", {3, 3, 332, 202}, kWsTabStop),
};

// Twenty-four rows of a label, an edit, a check box and a drop-down list.
std::vector<ControlRow> BusyPage() {
  std::vector<ControlRow> rows;
  for (int row = 0; row < 24; ++row) {
    const auto y = static_cast<std::int16_t>(4 + row * 12);
    const int id = 1000 + row * 4;
    rows.push_back(LeftText(-1, "Debounce time [us]", {4, y, 70, 8}));
    rows.push_back(EditText(id, {78, static_cast<std::int16_t>(y - 2), 40, 12}).With(kEsAutoHScroll));
    rows.push_back(CheckBox(id + 1, "Enabled", {124, y, 60, 10}));
    rows.push_back(DropDownList(id + 2, {190, static_cast<std::int16_t>(y - 2), 80, 60}));
  }
  return rows;
}

const std::vector<ControlRow>& PageRows() {
  static const std::vector<ControlRow> rows = BusyPage();
  return rows;
}

class Frame {
 public:
  Frame() {
    DialogTemplate frame;
    frame.place = {0, 0, 337, 227};
    frame.caption = "VELTRA configuration";
    frame.controls = kFrameRows;
    dialog_ = CreateModelessDialog(
        frame, nullptr, [](const Message& message) -> std::intptr_t { return message.id == kMsgInitDialog; });
    tab_ = ChildById(dialog_, kTab);
    SetExStyle(tab_, ExStyle(tab_) | kWsExControlParent);
    for (const char* label :
         {"General", "Pulse engine", "Input filter", "Special functions", "THC options", "Synced modes", "About"}) {
      std::string text = label;
      TabItem item;
      item.mask = kTcifText;
      item.text = text.data();
      SendToWindow(tab_, kTcmInsertItem, static_cast<std::uintptr_t>(SendToWindow(tab_, kTcmGetItemCount)),
                   reinterpret_cast<std::intptr_t>(&item));
    }
    ShowWindow(dialog_, kSwShow);
    Switch(0);
  }
  ~Frame() { DestroyWindow(dialog_); }

  void Switch(int index) {
    if (page_) DestroyWindow(page_);
    DialogTemplate page;
    page.place = {0, 0, 328, 300};
    page.style = kChildPageStyle | kWsVScroll;
    page.controls = PageRows();
    page_ = CreateModelessDialog(page, tab_,
                                 [](const Message& message) -> std::intptr_t { return message.id == kMsgInitDialog; });
    Rect area = WindowRect(tab_);
    area = area.Offset(-area.left, -area.top);
    SendToWindow(tab_, kTcmAdjustRect, 0, reinterpret_cast<std::intptr_t>(&area));
    SetWindowPos(page_, nullptr, area.left, area.top, area.Width(), area.Height(),
                 kSwpNoZOrder | kSwpNoCopyBits | kSwpShowWindow);
    SendToWindow(tab_, kTcmSetCurSel, static_cast<std::uintptr_t>(index));
    UpdateWindow(dialog_);
  }

 private:
  Window dialog_ = nullptr;
  Window tab_ = nullptr;
  Window page_ = nullptr;
};

void BM_OpenDialogWithTabs(benchmark::State& state) {
  for (auto _ : state) {
    Frame frame;
    benchmark::DoNotOptimize(&frame);
  }
}
BENCHMARK(BM_OpenDialogWithTabs)->Unit(benchmark::kMillisecond);

void BM_SwitchTabPage(benchmark::State& state) {
  Frame frame;
  int index = 0;
  for (auto _ : state) {
    index = (index + 1) % kPages;
    frame.Switch(index);
  }
  state.counters["controls per page"] = static_cast<double>(PageRows().size());
}
BENCHMARK(BM_SwitchTabPage)->Unit(benchmark::kMillisecond);

}  // namespace
