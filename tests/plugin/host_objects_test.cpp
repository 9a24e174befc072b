// The host's objects as the real MFC host lays them out: the main window
// found from an MFC frame (every build), and the status line as an MFC
// string (32-bit Windows, where the stand-in MFC modules exist).
#include "host/host_objects.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_blocks.h"
#include "platform/menu.h"
#include "platform/owner_window.h"
#include "loopback.h"
#include "platform/message_box.h"
#include "plugin/lifecycle.h"
#include "plugin_fixture.h"

#if defined(VELTRA_MFC_STAND_INS)
#include "mfc_strings.h"
#endif

namespace veltra {
namespace {

using testing::PluginTest;

int ItemCount(platform::Menu menu) { return platform::MenuItemCount(menu); }

// A top-level window of another thread of this process whose menu bar also
// holds "PlugIn Control": it must never receive the plugin's entries.
class WindowOfAnotherThread {
 public:
  WindowOfAnotherThread() {
    std::promise<void> made;
    thread_ = std::thread([this, &made] {
      window_ = platform::MakeWindow([](const platform::Message&) { return std::intptr_t{0}; });
      bar_ = platform::CreateMenuBar();
      dropDown_ = platform::CreatePopupMenu();
      platform::AppendMenuString(dropDown_, 901, "decoy");
      platform::AppendMenuPopup(bar_, dropDown_, "PlugIn Control");
      platform::SetWindowMenu(window_, bar_);
      threadId_ = platform::CurrentThreadId();
      made.set_value();
      platform::RunMessageLoop();
      platform::SetWindowMenu(window_, nullptr);
      platform::DestroyMenu(bar_);
      platform::DestroyWindow(window_);
    });
    made.get_future().wait();
  }
  ~WindowOfAnotherThread() {
    platform::PostToThread(threadId_, platform::kMsgQuit);
    thread_.join();
  }
  platform::Window Window() const { return window_; }
  platform::Menu DropDown() const { return dropDown_; }

 private:
  std::thread thread_;
  platform::ThreadId threadId_ = 0;
  platform::Window window_ = nullptr;
  platform::Menu bar_ = nullptr;
  platform::Menu dropDown_ = nullptr;
};

std::uint32_t HandleBits(platform::Window window) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

struct FrameCase {
  const char* name;
  std::size_t handleAt;    // where the frame object holds the main window's handle
  bool hostMenuHasPlugIn;  // the main window's bar holds "PlugIn Control"
  bool desktopAt0x1C;      // 0x1C holds the desktop window (Windows), else a value that is no window
  bool found;
};

class MfcFrame : public PluginTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(MfcFrame, TheMenuEntriesGoToTheHostsMainWindowAndNoOtherWindow) {
  const FrameCase& c = GetParam();
  WindowOfAnotherThread decoy;
  alignas(8) std::byte frame[0x40] = {};
  // Where a frame of the stand-ins' own layout keeps its handle: another window.
  const platform::Window decoyWindow = decoy.Window();
  std::memcpy(frame, &decoyWindow, sizeof decoyWindow);
  std::uint32_t at0x1C = 0x00ABCDEF;
#if defined(_WIN32)
  if (c.desktopAt0x1C) at0x1C = HandleBits(reinterpret_cast<platform::Window>(GetDesktopWindow()));
#endif
  std::memcpy(frame + host::kMfcFrameWindowHandleOffset, &at0x1C, 4);
  const std::uint32_t main = HandleBits(host.MainWindow());
  std::memcpy(frame + c.handleAt, &main, 4);
  host.UseHostFrameObject(frame);
  if (!c.hostMenuHasPlugIn) {
    platform::Menu bar = platform::CreateMenuBar();
    platform::AppendMenuPopup(bar, platform::CreatePopupMenu(), "File");
    platform::SetWindowMenu(host.MainWindow(), bar);
  }

  StartPlugin();
  EXPECT_EQ(ItemCount(decoy.DropDown()), 1) << c.name;
  if (c.found) {
    EXPECT_EQ(host::MainWindow(), host.MainWindow()) << c.name;
    EXPECT_EQ(platform::OwnerWindow(), host.MainWindow()) << c.name;
    EXPECT_EQ(ItemCount(host.PluginMenu()), 4) << c.name;
    EXPECT_TRUE(boxes.Texts().empty()) << c.name;
  } else {
    EXPECT_EQ(host::MainWindow(), nullptr) << c.name;
    EXPECT_EQ(ItemCount(host.PluginMenu()), 1) << c.name;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "The plugin cannot find the host's main window: its menu entries are not added."})
        << c.name;
  }
  platform::ShowMessageBox("owned?");
  EXPECT_EQ(boxes.Shown().back().owner, c.found ? host.MainWindow() : nullptr) << c.name;
}

const FrameCase kFrameCases[] = {
    {"m_hWnd at 0x1C", 0x1C, true, false, true},
    {"handle elsewhere: the thread's window with the plugin menu", 0x30, true, false, true},
#if defined(_WIN32)
    {"a window of another process at 0x1C", 0x30, true, true, true},
#endif
    {"no window anywhere with the plugin menu", 0x30, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, MfcFrame, ::testing::ValuesIn(kFrameCases));

#if defined(_WIN32)
// A real message box while Reset runs (nothing answers at the controller's
// address): as long as it is open, the host's main window is disabled, so
// the user cannot start a second Reset inside the first.
TEST_F(PluginTest, AMessageBoxDuringResetDisablesTheHostsMainWindow) {
  WriteProfile("<?xml version=\"1.0\"?>\n<profile><veltra_mach_drv><ETH_IP>" + testing::TestLoopbackAddress() +
               "</ETH_IP><ETH_BYIP>1</ETH_BYIP></veltra_mach_drv></profile>\n");
  StartPlugin();
  platform::SetMessageBoxResponder(nullptr);
  const auto main = reinterpret_cast<HWND>(host.MainWindow());
  std::atomic<bool> done{false};
  std::atomic<int> boxesSeen{0};
  std::atomic<bool> disabledWhileOpen{true};
  std::atomic<bool> ownedByMain{true};
  std::thread user([&] {
    while (!done) {
      HWND box = FindWindowExA(nullptr, nullptr, "#32770", "VELTRA");
      DWORD process = 0;
      if (box) GetWindowThreadProcessId(box, &process);
      if (box && process == GetCurrentProcessId() && IsWindowVisible(box)) {
        if (IsWindowEnabled(main)) disabledWhileOpen = false;
        if (GetWindow(box, GW_OWNER) != main) ownedByMain = false;
        ++boxesSeen;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        while (IsWindow(box)) ::Sleep(10);
      }
      ::Sleep(20);
    }
  });
  host.PressReset();
  done = true;
  user.join();
  EXPECT_GE(boxesSeen, 1);  // the connection's error, then "Motion controller not found!"
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_TRUE(ownedByMain);
  EXPECT_TRUE(IsWindowEnabled(main)) << "enabled again once the box is closed";
  EXPECT_EQ(host.StatusLine(), "Error opening hardware!");
}
#endif

#if defined(VELTRA_MFC_STAND_INS)

using hoststub::mfc::StringFunctions;
using hoststub::mfc::StringKind;

constexpr const char* kStatusFailure = "The plugin cannot write to the host's status line: ";

struct StringVariant {
  const char* name;
  StringKind kind;
  const char* module;  // null: MFC linked into the program
  // MFC 4.2 linked in offers the plugin no way to a buffer of its own: only
  // what fits the host's buffer in place arrives.
  bool CanAllocate() const { return module || kind == StringKind::Atl; }
};

// A host whose status line is an MFC string, with guard bytes around the
// string object in the planner block.
class MfcStatusLine : public PluginTest, public ::testing::WithParamInterface<StringVariant> {
 protected:
  static constexpr std::size_t kAround = 16;

  void SetUp() override {
    const StringVariant& v = GetParam();
    if (v.module) {
      ASSERT_TRUE(hoststub::mfc::LoadModuleFunctions(v.kind, v.module, mfc)) << v.module;
    } else {
      mfc = hoststub::mfc::LinkedFunctions(v.kind);
    }
    mfc.init(Field());
    host.UseHostStatusString([this] { return Text(Field()); });
    std::memset(Field() - kAround, 0x3C, kAround);
    std::memset(Field() + 4, 0x3C, kAround);
  }
  void TearDown() override {
    mfc.release(Field());
    EXPECT_EQ(mfc.liveBuffers(), 0) << "a buffer was lost";
    EXPECT_EQ(mfc.buffersSound(), 1) << "a guard was overwritten or a buffer freed by other hands";
  }

  std::byte* Field() { return host.Block(host::Block::Planner) + host::PlannerBlock::StatusMessage.offset; }
  static std::string Text(const void* string) {
    const char* characters = nullptr;
    std::memcpy(&characters, string, sizeof characters);
    return characters;
  }
  bool GuardsAroundFieldIntact() {
    for (std::size_t i = 0; i < kAround; ++i) {
      if (Field()[-1 - static_cast<std::ptrdiff_t>(i)] != std::byte{0x3C} || Field()[4 + i] != std::byte{0x3C}) {
        return false;
      }
    }
    return true;
  }

  StringFunctions mfc;
};

TEST_P(MfcStatusLine, TheStatusTextsArriveAndNothingAroundTheStringChanges) {
  mfc.assign(Field(), "Ready");
  StartPlugin();
  EXPECT_EQ(host.StatusLine(), "Ethernet controller plugin initialized.");
  if (GetParam().CanAllocate()) {
    const std::string longer(100, 'L');
    host::ShowStatus(longer);  // more than the buffer holds
    EXPECT_EQ(host.StatusLine(), longer);
  }
  host::ShowStatus("Ready.");  // in place
  EXPECT_EQ(host.StatusLine(), "Ready.");
  mfc.assign(Field(), "the host's own text");
  host::ShowStatus("Ethernet controller connected.");
  EXPECT_EQ(host.StatusLine(), "Ethernet controller connected.");
  EXPECT_TRUE(GuardsAroundFieldIntact());
  EXPECT_EQ(mfc.liveBuffers(), 1);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_P(MfcStatusLine, ASharedStringKeepsItsTextForItsOtherHolder) {
  mfc.assign(Field(), "Ready to connect, and long");
  void* other = nullptr;
  mfc.copy(&other, Field());  // two holders: nRefs 2
  StartPlugin();
  EXPECT_EQ(Text(&other), "Ready to connect, and long");
  if (GetParam().CanAllocate()) {
    EXPECT_EQ(host.StatusLine(), "Ethernet controller plugin initialized.");
    EXPECT_NE(std::memcmp(&other, Field(), sizeof other), 0) << "written in place";
    EXPECT_TRUE(boxes.Texts().empty());
  } else {
    EXPECT_EQ(host.StatusLine(), "Ready to connect, and long");
    EXPECT_EQ(boxes.Texts().size(), 1u);
  }
  mfc.release(&other);
  EXPECT_TRUE(GuardsAroundFieldIntact());
}

INSTANTIATE_TEST_SUITE_P(Variants, MfcStatusLine,
                         ::testing::Values(StringVariant{"Mfc42Module", StringKind::Mfc42, "MFC42.dll"},
                                           StringVariant{"Mfc42Linked", StringKind::Mfc42, nullptr},
                                           StringVariant{"AtlModule", StringKind::Atl, "mfc140.dll"},
                                           StringVariant{"AtlLinked", StringKind::Atl, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// With MFC linked in, the shared empty string cannot take a text and MFC's
// assignment is out of reach: the texts are lost and the user told once.
TEST_F(PluginTest, WithMfc42LinkedTheEmptyStringCannotTakeATextAndSaysSoOnce) {
  const StringFunctions mfc = hoststub::mfc::LinkedFunctions(StringKind::Mfc42);
  std::byte* field = host.Block(host::Block::Planner) + host::PlannerBlock::StatusMessage.offset;
  mfc.init(field);
  host.UseHostStatusString([] { return std::string(); });
  StartPlugin();
  host::ShowStatus("Ethernet controller connected.");
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0],
            std::string(kStatusFailure) + "MFC's string assignment is not reachable. Its status texts are not shown.");
  mfc.assign(field, "Ready");
  host::ShowStatus("in place");
  const char* characters = nullptr;
  std::memcpy(&characters, field, sizeof characters);
  EXPECT_STREQ(characters, "in place");
  mfc.release(field);
}

// A field that holds no string of the host's: nothing is written anywhere,
// and the user is told once.
struct BadField {
  const char* name;
  const char* module;  // MFC42.dll, or null for MFC linked in
  enum { Null, Unmapped, NoAccess, Garbage } kind;
};

class BadStatusField : public PluginTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(BadStatusField, IsNotWrittenAndTheUserIsToldOnce) {
  const BadField& c = GetParam();
  StringFunctions mfc;
  if (c.module) {
    ASSERT_TRUE(hoststub::mfc::LoadModuleFunctions(StringKind::Mfc42, c.module, mfc));
  }
  auto* closed = static_cast<std::byte*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  std::vector<std::byte> garbage(256, std::byte{0x5A});
  std::uintptr_t value = 0;
  switch (c.kind) {
    case BadField::Null: value = 0; break;
    case BadField::Unmapped: value = 0xDEADBEE0u; break;
    case BadField::NoAccess: value = reinterpret_cast<std::uintptr_t>(closed) + 64; break;
    case BadField::Garbage: value = reinterpret_cast<std::uintptr_t>(garbage.data()) + 128; break;
  }
  host.Write(host::PlannerBlock::StatusMessage, static_cast<std::uint32_t>(value));
  host.UseHostStatusString([] { return std::string(); });
  std::byte* around = host.Block(host::Block::Planner) + host::PlannerBlock::StatusMessage.offset - 1024;
  const std::vector<std::byte> aroundBefore(around, around + 2048);

  StartPlugin();
  host::ShowStatus("Ethernet controller connected.");
  ASSERT_EQ(boxes.Texts().size(), 1u) << c.name;
  EXPECT_EQ(boxes.Texts()[0].rfind(kStatusFailure, 0), 0u) << boxes.Texts()[0];
  EXPECT_EQ(host.Read(host::PlannerBlock::StatusMessage), static_cast<std::uint32_t>(value)) << c.name;
  EXPECT_EQ(std::vector<std::byte>(around, around + 2048), aroundBefore) << c.name;
  EXPECT_EQ(garbage, std::vector<std::byte>(256, std::byte{0x5A})) << c.name;
  VirtualFree(closed, 0, MEM_RELEASE);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStatusField,
                         ::testing::Values(BadField{"Null", "MFC42.dll", BadField::Null},
                                           BadField{"Unmapped", "MFC42.dll", BadField::Unmapped},
                                           BadField{"NoAccess", "MFC42.dll", BadField::NoAccess},
                                           BadField{"Garbage", "MFC42.dll", BadField::Garbage},
                                           BadField{"GarbageWithMfcLinkedIn", nullptr, BadField::Garbage},
                                           BadField{"NoAccessWithMfcLinkedIn", nullptr, BadField::NoAccess}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace veltra
