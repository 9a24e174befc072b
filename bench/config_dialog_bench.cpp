// The configuration dialog on Linux as its user meets it: opening it (the
// frame, its tabs and the first page) and closing it, and clicking from tab
// to tab through all seven pages, each switch validating the page left,
// destroying its window and making the next one from its template. A switch
// should take less than a frame (16 ms). The dialog runs its own loop on a
// thread of its own, as on the host's main thread; the benchmark's thread
// plays the user through the driver, so each figure includes handing the
// input to the dialog's thread and waiting until it is handled.
#include <benchmark/benchmark.h>

#include <thread>

#include "platform/dialog.h"
#include "platform/driver.h"
#include "ui/config_dialog.h"

namespace {

namespace driver = platform::driver;

constexpr int kTab = 1008;
constexpr const char* kCaption = "VELTRA configuration";

// The dialog open on a thread of its own for as long as the object lives.
class OpenDialog {
 public:
  OpenDialog() : thread_([] { veltra::ui::TheConfigDialog().Run(); }) { window_ = driver::WaitForWindow(kCaption); }
  ~OpenDialog() {
    if (window_) driver::Click(driver::Control(window_, platform::kIdCancel));
    thread_.join();
  }
  platform::Window window() const { return window_; }

 private:
  std::thread thread_;
  platform::Window window_ = nullptr;
};

void BM_OpenAndCloseConfigDialog(benchmark::State& state) {
  veltra::ui::TheConfigDialog().LastPageIndex = 0;
  for (auto _ : state) {
    const OpenDialog dialog;
    if (!dialog.window()) state.SkipWithError("the dialog did not open");
  }
}
BENCHMARK(BM_OpenAndCloseConfigDialog)->Unit(benchmark::kMillisecond);

// Each iteration is one switch, going round the seven tabs; with the
// window drawn afterwards as the screen shows it, or without.
void SwitchTabs(benchmark::State& state, bool draw) {
  veltra::ui::TheConfigDialog().LastPageIndex = 0;
  const OpenDialog dialog;
  const platform::Window tab = driver::Control(dialog.window(), kTab);
  if (!tab) {
    state.SkipWithError("the dialog did not open");
    return;
  }
  int index = 0;
  for (auto _ : state) {
    index = (index + 1) % veltra::ui::ConfigDialog::kPageCount;
    driver::SelectTab(tab, index);
    if (draw) benchmark::DoNotOptimize(driver::Capture(dialog.window()));
  }
  state.counters["switches"] = static_cast<double>(state.iterations());
}

void BM_ConfigDialogTabSwitch(benchmark::State& state) { SwitchTabs(state, false); }
BENCHMARK(BM_ConfigDialogTabSwitch)->Unit(benchmark::kMillisecond);

void BM_ConfigDialogTabSwitchAndDraw(benchmark::State& state) { SwitchTabs(state, true); }
BENCHMARK(BM_ConfigDialogTabSwitchAndDraw)->Unit(benchmark::kMillisecond);

}  // namespace
