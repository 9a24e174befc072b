/*
 * Tests the platform layer's message queue, timers, message boxes, menus, keyboard state and
 * module registry, each through its public calls. Windows made by MakeWindow get posted messages
 * through DispatchWaitingMessages or RunMessageLoop on the thread that made them. A SendToWindow
 * from another thread waits until that thread's loop has run the handler. Timer tests install a
 * manual clock through ManualClockScope, so a tick comes only when the test advances time and then
 * dispatches; the one timer test without it runs on the system clock. The menu tests share a
 * fixture that builds a bar with nested drop-downs and destroys it afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/timers.h"

namespace {

using platform::Message;

// Points the platform at a manual clock for one test and resets it with nullptr on exit, so later
// tests such as the blocking-loop one are not left on a clock nobody advances.
struct ManualClockScope {
  platform::ManualClock clock;
  ManualClockScope() { platform::SetClock(&clock); }
  ~ManualClockScope() { platform::SetClock(nullptr); }
};

TEST(Messages, PostedMessagesAreDispatchedInOrderToTheirWindow) {
  std::vector<std::uint32_t> seen;
  platform::Window window = platform::MakeWindow([&](const Message& m) {
    seen.push_back(m.id);
    // Echoing wparam lets the send below prove that the handler's return value comes back to the
    // caller.
    return static_cast<std::intptr_t>(m.wparam);
  });
  platform::PostToWindow(window, platform::kMsgUser + 1, 5);
  platform::PostToWindow(window, platform::kMsgUser + 2);
  platform::PostToWindow(window, platform::kMsgUser + 3);
  platform::DispatchWaitingMessages();
  // Three posts give three handler calls in posting order; the wparam of 5 on the first does not
  // change its id.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{platform::kMsgUser + 1, platform::kMsgUser + 2, platform::kMsgUser + 3}));
  // A send runs the handler and returns what the handler returned: wparam 42 comes back as 42.
  EXPECT_EQ(platform::SendToWindow(window, platform::kMsgUser, 42), 42);
  platform::DestroyWindow(window);
  EXPECT_FALSE(platform::IsWindow(window));
  // A destroyed handle is refused: the post reports false and the send gives 0 without calling the
  // handler.
  EXPECT_FALSE(platform::PostToWindow(window, platform::kMsgUser));
  EXPECT_EQ(platform::SendToWindow(window, platform::kMsgUser, 42), 0);
}

TEST(Messages, QuitEndsTheLoopAfterTheWaitingMessagesAndThePumpKeepsIt) {
  int handled = 0;
  platform::Window window = platform::MakeWindow([&](const Message&) { return ++handled; });
  // The quit is posted before the user message, yet it is neither delivered to the window nor
  // allowed to end the dispatch.
  platform::PostQuitMessage(3);
  platform::PostToWindow(window, platform::kMsgUser);
  platform::DispatchWaitingMessages();  // handles the posted message, keeps the quit
  EXPECT_EQ(handled, 1);
  // The loop finds the kept quit at once and returns its code, 3.
  EXPECT_EQ(platform::RunMessageLoop(), 3);
  platform::DestroyWindow(window);
}

TEST(Messages, SendFromAnotherThreadRunsOnTheWindowsThread) {
  const platform::ThreadId mainThread = platform::CurrentThreadId();
  std::atomic<platform::ThreadId> ranOn{0};
  platform::Window window = platform::MakeWindow([&](const Message& m) {
    ranOn = platform::CurrentThreadId();
    if (m.id == platform::kMsgClose) platform::PostQuitMessage(0);
    return static_cast<std::intptr_t>(m.wparam) * 2;
  });
  std::intptr_t result = 0;
  // The sender's send blocks until the main thread's loop runs the handler, so the post of
  // kMsgClose only follows a result of 21 * 2 = 42; that close makes the handler post the quit
  // that ends the loop.
  std::thread sender([&] {
    result = platform::SendToWindow(window, platform::kMsgUser, 21);
    platform::PostToWindow(window, platform::kMsgClose);
  });
  platform::RunMessageLoop();
  sender.join();
  EXPECT_EQ(result, 42);
  // The handler ran on the main thread, which made the window, not on the sender.
  EXPECT_EQ(ranOn.load(), mainThread);
  platform::DestroyWindow(window);
}

TEST(Messages, WindowsOfAThreadEndWithIt) {
  platform::Window window = nullptr;
  platform::ThreadId thread = 0;
  std::thread owner([&] {
    window = platform::MakeWindow([](const Message&) { return 0; });
    thread = platform::CurrentThreadId();
    // A thread may post to itself before it loops; kMsgQuit with no wparam ends the loop with code
    // 0.
    EXPECT_TRUE(platform::PostToThread(thread, platform::kMsgQuit));
    EXPECT_EQ(platform::RunMessageLoop(), 0);
  });
  owner.join();
  // When the owning thread ends, its window and its queue end too: the handle is no longer a
  // window and posts to the thread id fail.
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_FALSE(platform::PostToThread(thread, platform::kMsgUser));
}

TEST(Timers, FireThroughTheLoopOncePerDuePeriodOnTheManualClock) {
  ManualClockScope time;
  std::vector<platform::TimerId> fired;
  const platform::TimerId timer = platform::StartThreadTimer(25, [&](platform::TimerId id) { fired.push_back(id); });
  // Every later step assumes a started timer, which has a nonzero id.
  ASSERT_NE(timer, 0u);
  platform::DispatchWaitingMessages();
  // No tick comes at start time or at 24 ms; the first is due at exactly 25.
  EXPECT_TRUE(fired.empty());
  time.clock.Advance(24);
  platform::DispatchWaitingMessages();
  EXPECT_TRUE(fired.empty());
  time.clock.Advance(1);
  platform::DispatchWaitingMessages();
  EXPECT_EQ(fired, std::vector<platform::TimerId>{timer});
  // Several overdue periods give one tick, as on Windows.
  time.clock.Advance(100);
  // From 25 to 125 four periods fall due, yet one dispatch gives a single tick.
  platform::DispatchWaitingMessages();
  EXPECT_EQ(fired.size(), 2u);
  // Killing succeeds once; after it no tick comes and a second kill reports false.
  EXPECT_TRUE(platform::KillThreadTimer(timer));
  time.clock.Advance(100);
  platform::DispatchWaitingMessages();
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_FALSE(platform::KillThreadTimer(timer));
}

TEST(Timers, ALateTickDoesNotLengthenThePeriodAndMissedPeriodsAreSkipped) {
  ManualClockScope time;
  int ticks = 0;
  const platform::TimerId timer = platform::StartThreadTimer(25, [&](platform::TimerId) { ++ticks; });
  const struct {
    std::uint32_t advance;
    int ticksAfter;
  } steps[] = {
      {27, 1},  // 2 ms late
      {23, 2},  // due at 50, not at 52
      {24, 2},  // 74
      {1, 3},   // 75
      {60, 4},  // 135: the periods due at 100 and 125 give one tick
      {14, 4},  // 149
      {1, 5},   // 150, not 160
  };
  for (const auto& step : steps) {
    time.clock.Advance(step.advance);
    platform::DispatchWaitingMessages();
    // On failure the message shows the manual clock's tick count at that step.
    ASSERT_EQ(ticks, step.ticksAfter) << "at " << time.clock.TickCount();
  }
  platform::KillThreadTimer(timer);
}

TEST(Timers, ACallbackMayKillItsOwnTimer) {
  ManualClockScope time;
  int ticks = 0;
  platform::TimerId timer = 0;
  timer = platform::StartThreadTimer(10, [&](platform::TimerId id) {
    ++ticks;
    // The callback kills its own timer while it runs, so the next four periods give no tick and a
    // later kill finds nothing.
    platform::KillThreadTimer(id);
  });
  for (int i = 0; i < 5; ++i) {
    time.clock.Advance(10);
    platform::DispatchWaitingMessages();
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(platform::KillThreadTimer(timer));
}

// The waits of the firmware update: the host's timers keep running in them,
// and they last exactly as long as a plain sleep would.
TEST(Timers, RunDuringAWaitThatDispatchesButNotDuringASleep) {
  ManualClockScope time;
  int ticks = 0;
  const platform::TimerId timer = platform::StartThreadTimer(25, [&](platform::TimerId) { ++ticks; });
  const std::uint32_t start = platform::TickCount();
  // The dispatching sleep moves the manual clock by exactly 100 ms and dispatches as it goes, so
  // the periods due at 25, 50, 75 and 100 each tick, for 4.
  platform::SleepDispatching(100);
  EXPECT_EQ(platform::TickCount() - start, 100u);
  EXPECT_EQ(ticks, 4);
  // A plain sleep dispatches nothing, so the count stays at 4.
  platform::Sleep(100);
  EXPECT_EQ(ticks, 4);
  platform::KillThreadTimer(timer);
}

TEST(Timers, TheSystemClockDrivesABlockingLoop) {
  int ticks = 0;
  // The timer id is not kept; the callback gets it as its argument, kills the timer on the third
  // tick and then posts the quit.
  platform::StartThreadTimer(5, [&](platform::TimerId id) {
    if (++ticks == 3) {
      platform::KillThreadTimer(id);
      platform::PostQuitMessage(0);
    }
  });
  const std::uint32_t start = platform::TickCount();
  platform::RunMessageLoop();
  EXPECT_EQ(ticks, 3);
  // Three 5 ms periods must pass on the real clock before the quit; the 10 ms bound shows that the
  // loop waited instead of returning at once.
  EXPECT_GE(platform::TickCount() - start, 10u);
}

TEST(MessageBoxes, GoToTheResponderWithTheCaption) {
  std::vector<platform::MessageBoxRequest> shown;
  // The responder answers in place of a user: it records each request and answers No.
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    shown.push_back(request);
    return platform::MessageBoxAnswer::No;
  });
  EXPECT_EQ(platform::ShowMessageBox("Question?", platform::MessageBoxButtons::YesNo), platform::MessageBoxAnswer::No);
  // The responder is removed before the checks, so a failed assert cannot leave it set for later
  // tests.
  platform::SetMessageBoxResponder(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  // The caption is set by the platform, not taken from the text.
  EXPECT_EQ(shown[0].caption, "VELTRA");
  EXPECT_EQ(shown[0].text, "Question?");
  EXPECT_EQ(shown[0].buttons, platform::MessageBoxButtons::YesNo);
}

#if !defined(_WIN32)
// On Windows a real box would wait for its user.
TEST(MessageBoxes, WithoutAResponderTheDefaultButtonAnswers) {
  // With no responder the box answers at once with its default button: Ok for the default buttons,
  // Yes for YesNo.
  EXPECT_EQ(platform::ShowMessageBox("Note"), platform::MessageBoxAnswer::Ok);
  EXPECT_EQ(platform::ShowMessageBox("Sure?", platform::MessageBoxButtons::YesNo), platform::MessageBoxAnswer::Yes);
}
#endif

// Builds bar > File > {Open with id 1, a separator, More > {Deep with id 7}}; tear-down destroys
// only the bar, and the stale-handle test shows that this also ends its popups.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    bar = platform::CreateMenuBar();
    file = platform::CreatePopupMenu();
    platform::AppendMenuString(file, 1, "Open");
    platform::AppendMenuSeparator(file);
    inner = platform::CreatePopupMenu();
    platform::AppendMenuString(inner, 7, "Deep");
    platform::AppendMenuPopup(file, inner, "More");
    platform::AppendMenuPopup(bar, file, "File");
  }
  void TearDown() override { platform::DestroyMenu(bar); }
  platform::Menu bar = nullptr, file = nullptr, inner = nullptr;
};

TEST_F(Menus, ItemsAreReadByPosition) {
  EXPECT_EQ(platform::MenuItemCount(bar), 1);
  // "File" has 4 characters; a 3-byte buffer takes 2 of them plus the terminator, and the call
  // returns the 2 it copied.
  EXPECT_EQ(platform::MenuItemTextLength(bar, 0), 4);
  char small[3];
  EXPECT_EQ(platform::MenuItemText(bar, 0, small, sizeof small), 2);
  EXPECT_STREQ(small, "Fi");
  EXPECT_EQ(platform::MenuItemPopup(bar, 0), file);
  EXPECT_EQ(platform::MenuItemTextLength(file, 1), -1);  // separator
  // An index past the end also reads -1.
  EXPECT_EQ(platform::MenuItemTextLength(file, 9), -1);
  EXPECT_EQ(platform::MenuItemId(file, 0), 1u);
  // The popup item "More" at position 2 has id 0.
  EXPECT_EQ(platform::MenuItemId(file, 2), 0u);
}

TEST_F(Menus, FindByIdSearchesEveryDropDownAndTheIdCanChange) {
  platform::MenuItemInfo info;
  // Id 7 sits two levels below the bar and is still found.
  ASSERT_TRUE(platform::FindMenuItemById(bar, 7, &info));
  EXPECT_EQ(info.type, platform::MenuItemType::String);
  EXPECT_EQ(info.text, "Deep");
  // The id is changed through the bar, so the change also searches the drop-downs; after it only
  // the new id finds the item.
  EXPECT_TRUE(platform::SetMenuItemId(bar, 7, 70));
  EXPECT_FALSE(platform::FindMenuItemById(bar, 7, &info));
  EXPECT_TRUE(platform::FindMenuItemById(bar, 70, &info));
  EXPECT_EQ(info.text, "Deep");
  // An item appended after the menus were joined is found through the bar too.
  EXPECT_TRUE(platform::AppendMenuString(inner, 8, "Added"));
  EXPECT_TRUE(platform::FindMenuItemById(bar, 8, &info));
}

TEST_F(Menus, AWindowKeepsItsMenuBarAndStaleHandlesAreRefused) {
  platform::Window window = platform::MakeWindow([](const Message&) { return 0; });
  EXPECT_TRUE(platform::SetWindowMenu(window, bar));
  EXPECT_EQ(platform::GetWindowMenu(window), bar);
  // Setting nullptr detaches the bar without destroying it.
  EXPECT_TRUE(platform::SetWindowMenu(window, nullptr));
  EXPECT_EQ(platform::GetWindowMenu(window), nullptr);
  platform::DestroyMenu(bar);
  // After it is destroyed, the stale bar handle reads -1, and its File popup, destroyed with it,
  // refuses appends.
  EXPECT_EQ(platform::MenuItemCount(bar), -1);
  EXPECT_FALSE(platform::AppendMenuString(file, 2, "Gone"));
  // Cleared so the fixture's tear-down does not destroy it again.
  bar = nullptr;
  platform::DestroyWindow(window);
}

TEST(Keyboard, StateIsSetByTheStandIn) {
  // Num Lock starts off; the set calls change what the queries report, and a key never set stays
  // up.
  EXPECT_FALSE(platform::NumLockOn());
  platform::SetNumLock(true);
  platform::SetKeyHeld(platform::Key::Numpad3, true);
  EXPECT_TRUE(platform::NumLockOn());
  EXPECT_TRUE(platform::KeyHeld(platform::Key::Numpad3));
  EXPECT_FALSE(platform::KeyHeld(platform::Key::Numpad9));
}

TEST(Module, VersionAndResourcesAreFoundAsRegistered) {
  // Nothing is registered at first: there is no version and the lookup gives an empty span.
  EXPECT_FALSE(platform::ModuleProductVersion().has_value());
  EXPECT_TRUE(platform::FindModuleResource("BIN", 1013).empty());
  // Static, so the bytes live for the whole program whatever the registry keeps of them.
  static const std::byte image[] = {std::byte{1}, std::byte{2}};
  platform::RegisterModuleResource("BIN", 1013, image);
  platform::RegisterModuleVersion(platform::ProductVersion{0, 1, 1, 4});
  EXPECT_EQ(platform::FindModuleResource("BIN", 1013).size(), 2u);
  // A lookup matches both type and id, so id 1014 finds nothing.
  EXPECT_TRUE(platform::FindModuleResource("BIN", 1014).empty());
  // The fourth field of ProductVersion is the revision.
  EXPECT_EQ(platform::ModuleProductVersion()->revision, 4);
}

}  // namespace
