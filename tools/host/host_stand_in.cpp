/*
 * Plays the CNC host program for a plugin. The constructor gives each host block a zeroed byte
 * vector, carves a status text record out of the planner block, builds a main window with a menu
 * bar, and publishes itself through a process-wide pointer. The C callbacks installed by
 * StartPlugin reach the current HostStandIn only through that pointer. A plugin comes from a
 * shared library or is handed in directly, then runs through StartPlugin, a periodic thread timer
 * that refreshes work positions and calls Update, CallReset and StopPlugin. Tests read and write
 * block fields by name or by typed declaration, and pump messages with RunFor or RunUntil.
 */
#include "host_stand_in.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstring>
#include <sstream>

#include "host/host_codes.h"
#include "host/host_objects.h"
#include "platform/clock.h"
#include "platform/timers.h"

namespace veltra::hoststub {
namespace {

// Set by the constructor and cleared only by the destructor of the same object. Every callback
// below except VeltraStandInHostObjects uses it without a check, so a live HostStandIn must exist
// whenever the plugin calls back.
HostStandIn* current = nullptr;

#if defined(_WIN32)
// Returns null on failure and fills error with the path and the GetLastError code; error is left
// alone on success.
void* OpenLibrary(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}
void* FindSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
// RTLD_NOW resolves the plugin's imports at load, so an unresolved one fails here rather than at
// its first call; RTLD_LOCAL keeps the plugin's symbols out of the lookups of libraries loaded
// later.
void* OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) error = dlerror();
  return library;
}
void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }
void CloseLibrary(void* library) { dlclose(library); }
#endif

// The stand-in declares which of its objects follow its own layouts (the
// plugin never guesses them); see host/host_objects.h.
#if defined(_WIN32)
#define VELTRA_PROGRAM_EXPORT __declspec(dllexport)
#else
// Makes the export below visible from the program itself, so code in a loaded library can look it
// up in the host process.
#define VELTRA_PROGRAM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Reports which objects still use the own layouts from host_objects.h; it returns 0, as if both
// bits were cleared, when no HostStandIn exists.
VELTRA_PROGRAM_EXPORT std::uint32_t VELTRA_CDECL VeltraStandInHostObjects() {
  return current ? current->OwnObjectLayouts() : 0;
}
// Each callback forwards to the current object. HostGetLed turns the bool into 1 or 0, and
// HostSetLed treats any nonzero state as on.
std::int32_t VELTRA_CDECL HostGetMenuRange(std::int32_t count) { return current->ReserveMenuRange(count); }
void VELTRA_CDECL HostDoButton(std::int32_t code) { current->PressButton(code); }
void VELTRA_CDECL HostSetDro(std::int32_t code, double value) { current->SetDroValue(code, value); }
double VELTRA_CDECL HostGetDro(std::int32_t code) { return current->Dro(code); }
std::int32_t VELTRA_CDECL HostGetLed(std::int32_t code) { return current->Led(code) ? 1 : 0; }
void VELTRA_CDECL HostSetLed(std::int32_t code, std::int32_t state) { current->SetLedValue(code, state != 0); }
void VELTRA_CDECL HostCode(const char* text) { current->RecordCode(text); }
}

// memcpy reads from any byte offset, so neither alignment nor aliasing through a typed pointer is
// an issue.
template <typename T>
T ReadAs(const std::byte* at) {
  T value{};
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void WriteAs(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// Writes one line per item, indented two spaces per depth. A popup prints its text and then its
// items one level deeper; an item whose text length is below 0 prints as ----; a command prints
// its text and its id. Under Config, for example, "  Setup" is followed by "    General Config...
// [27837]".
void DescribeMenu(platform::Menu menu, int depth, std::ostringstream& out) {
  const int count = platform::MenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    const int length = platform::MenuItemTextLength(menu, position);
    std::string text;
    if (length >= 0) {
      // Makes room for the terminating null, then shrinks the string to the length MenuItemText
      // returns.
      text.resize(static_cast<std::size_t>(length) + 1);
      text.resize(static_cast<std::size_t>(platform::MenuItemText(menu, position, text.data(), length + 1)));
    }
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (platform::Menu popup = platform::MenuItemPopup(menu, position)) {
      out << text << "\n";
      DescribeMenu(popup, depth + 1, out);
    } else if (length < 0) {
      out << "----\n";
    } else {
      out << text << " [" << platform::MenuItemId(menu, position) << "]\n";
    }
  }
}

}  // namespace

HostStandIn::HostStandIn() {
  for (int b = 0; b < host::kBlockCount; ++b) {
    std::uint32_t size = host::RequiredBlockSize(static_cast<host::Block>(b));
    if (static_cast<host::Block>(b) == host::Block::Planner) {
      // Rounds the planner block's required size up to a multiple of 16. A size of 100, for
      // example, gives a record offset of 112, and the block then grows by the text offset plus
      // 512 bytes of text capacity.
      statusRecordOffset_ = (size + 15) / 16 * 16;
      size = statusRecordOffset_ + host::kStatusTextTextOffset + kStatusTextCapacity;
    }
    blocks_[b].assign(size, std::byte{0});
  }
  std::byte* status = Block(host::Block::Planner) + statusRecordOffset_;
  // Only the capacity is written. Length and serial stay 0 from the zero fill, so StatusLine
  // starts out empty.
  WriteAs<std::uint32_t>(status + host::kStatusTextCapacityOffset, kStatusTextCapacity);
  // StatusMessage holds the record's byte offset inside the planner block, not an address.
  WriteAs<std::uint32_t>(Block(host::Block::Planner) + host::PlannerBlock::StatusMessage.offset,
                         statusRecordOffset_);
  // The host's own start values of the jog step, in units, and of the feed
  // override.
  Write(host::PlannerBlock::JogIncrement, 0.001);
  Write(host::PlannerBlock::FeedPercent, 100.0);
  BuildMainWindow();
  // MainFrame holds the address of mainWindow_, whose first field is the window handle. That
  // address is only valid while this object stays where it is.
  WriteAs<std::uintptr_t>(Block(host::Block::View) + host::ViewBlock::MainFrame.offset,
                          reinterpret_cast<std::uintptr_t>(&mainWindow_));
  // A second HostStandIn takes over the pointer, and the first one's destructor then leaves it
  // alone.
  current = this;
}

HostStandIn::~HostStandIn() {
  // The timer is killed first, so its callback cannot run against an object that is being torn
  // down.
  StopUpdates();
  // A test may have given the window a menu bar of its own.
  if (platform::Menu installed = platform::GetWindowMenu(mainWindow_.window); installed != menuBar_) {
    platform::DestroyMenu(installed);
  }
  // The bar is detached before it is destroyed, so the window never holds a destroyed menu.
  platform::SetWindowMenu(mainWindow_.window, nullptr);
  platform::DestroyMenu(menuBar_);
  platform::DestroyWindow(mainWindow_.window);
  if (library_) CloseLibrary(library_);
  if (current == this) current = nullptr;
}

HostStandIn* HostStandIn::Current() { return current; }

void HostStandIn::BuildMainWindow() {
  // The procedure captures this, so commands for the window reach this object's
  // MainWindowProcedure.
  mainWindow_.window = platform::MakeWindow([this](const platform::Message& m) { return MainWindowProcedure(m); });
  menuBar_ = platform::CreateMenuBar();

  platform::Menu file = platform::CreatePopupMenu();
  // MainWindowProcedure ignores these fixed ids. Only the General Config item and ids in the
  // plugin's reserved range have any effect.
  platform::AppendMenuString(file, 101, "Load G-Code");
  platform::AppendMenuSeparator(file);
  platform::AppendMenuString(file, 102, "Exit");
  platform::AppendMenuPopup(menuBar_, file, "File");

  platform::Menu config = platform::CreatePopupMenu();
  platform::AppendMenuString(config, 201, "Ports and Pins");
  platform::AppendMenuString(config, 202, "Motor Tuning");
  platform::Menu more = platform::CreatePopupMenu();
  platform::AppendMenuString(more, kGeneralConfigId, "General Config...");
  platform::AppendMenuPopup(config, more, "Setup");
  platform::AppendMenuPopup(menuBar_, config, "Config");

  pluginMenu_ = platform::CreatePopupMenu();
  platform::AppendMenuString(pluginMenu_, 301, "Config Plugins");
  platform::AppendMenuPopup(menuBar_, pluginMenu_, "PlugIn Control");

  platform::Menu help = platform::CreatePopupMenu();
  platform::AppendMenuString(help, 401, "About");
  platform::AppendMenuPopup(menuBar_, help, "Help");

  platform::SetWindowMenu(mainWindow_.window, menuBar_);
}

// Handles only command messages. With menuBase_ at 20000, ids 20000 to 20003 reach Notify and
// 20004 does not, however many ids the plugin reserved. The procedure returns 0 in every case.
std::intptr_t HostStandIn::MainWindowProcedure(const platform::Message& message) {
  if (message.id != platform::kMsgCommand) return 0;
  const auto id = static_cast<std::int32_t>(message.wparam);
  if (static_cast<std::uint32_t>(id) == kGeneralConfigId) {
    ++generalConfigRuns_;
  } else if (menuBase_ != 0 && id >= menuBase_ && id < menuBase_ + 4 && exports_.Notify) {
    // The host hands a chosen plugin menu item to the plugin's Notify.
    exports_.Notify(id);
  }
  return 0;
}

// library_ stays set when a symbol is missing, so the destructor still closes it. exports_ is
// replaced only once every export named by VELTRA_PLUGIN_EXPORTS has resolved.
bool HostStandIn::LoadPlugin(const std::string& path, std::string& error) {
  library_ = OpenLibrary(path, error);
  if (!library_) return false;
  PluginExports resolved;
#define VELTRA_RESOLVE(result, name, parameters)                                      \
  resolved.name = reinterpret_cast<decltype(resolved.name)>(FindSymbol(library_, #name)); \
  if (!resolved.name) {                                                               \
    error = "the plugin does not export " #name;                                      \
    return false;                                                                     \
  }
  VELTRA_PLUGIN_EXPORTS(VELTRA_RESOLVE)
#undef VELTRA_RESOLVE
  exports_ = resolved;
  return true;
}

// No library is involved, so library_ stays as it was.
void HostStandIn::UsePlugin(const PluginExports& exports) { exports_ = exports; }

// The callbacks are installed before InitControl, and the blocks are passed in Engine, Setup,
// Planner, View order. The profile text is valid only for the duration of the SetProName call.
void HostStandIn::StartPlugin(const std::string& profilePath) {
  exports_.SetGetMenuRange(&HostGetMenuRange);
  exports_.SetDoButton(&HostDoButton);
  exports_.SetSetDRO(&HostSetDro);
  exports_.SetGetDRO(&HostGetDro);
  exports_.SetGetLED(&HostGetLed);
  exports_.SetSetLED(&HostSetLed);
  exports_.SetCode(&HostCode);
  exports_.InitControl(Block(host::Block::Engine), Block(host::Block::Setup), Block(host::Block::Planner),
                       Block(host::Block::View));
  exports_.SetProName(profilePath.c_str());
  exports_.PostInitControl();
  // Only a later Reset decides whether the plugin counts as online.
  pluginOnline_ = false;
}

void HostStandIn::StartUpdates() {
  // A second call while the timer is running keeps the one timer.
  if (updateTimer_ != 0) return;
  // Each tick refreshes the work positions before Update, so the plugin sees current ones. The
  // watcher is called only when the text differs from the last text it was given.
  updateTimer_ = platform::StartThreadTimer(kUpdatePeriodMs, [this](platform::TimerId) {
    RefreshWorkPositions();
    if (exports_.Update) exports_.Update();
    if (statusLineSeen_ && StatusLine() != watchedStatusLine_) {
      watchedStatusLine_ = StatusLine();
      statusLineSeen_(watchedStatusLine_);
    }
  });
}

void HostStandIn::WatchStatusLine(std::function<void(const std::string& text)> seen) {
  statusLineSeen_ = std::move(seen);
  // Taking the current text as the baseline means only later changes are reported. An empty
  // function stops the reports, because the tick tests it.
  watchedStatusLine_ = StatusLine();
}

void HostStandIn::StopUpdates() {
  if (updateTimer_ == 0) return;
  platform::KillThreadTimer(updateTimer_);
  updateTimer_ = 0;
}

void HostStandIn::StopPlugin() {
  // Updates stop before StopPlug, so no Update runs after the plugin is stopped.
  StopUpdates();
  pluginOnline_ = false;
  if (exports_.StopPlug) exports_.StopPlug();
}

void HostStandIn::PressReset() {
  std::byte* eStop = Block(host::Block::Engine) + host::EngineBlock::EStop.offset;
  // Flips the byte: 0 becomes 1, and any nonzero value becomes 0.
  WriteAs<std::uint8_t>(eStop, ReadAs<std::uint8_t>(eStop) != 0 ? 0 : 1);
  CallReset();
}

void HostStandIn::CallReset() {
  if (exports_.Reset) exports_.Reset();
  // The plugin is online only if e-stop is 0 after Reset returns. Without a Reset export, this
  // just reflects the current byte.
  pluginOnline_ = Read(host::EngineBlock::EStop) == 0;
}

// Work position equals steps divided by steps per unit, minus the work offset. For example, 2000
// steps at 1000 steps per unit with an offset of 0.5 gives 1.5. An axis whose steps per unit is 0
// or less keeps its old value.
void HostStandIn::RefreshWorkPositions() {
  for (std::uint32_t a = 0; a < 6; ++a) {
    const double stepsPerUnit = Read(host::PlannerBlock::AxisStepsPerUnit, a);
    if (stepsPerUnit <= 0.0) continue;
    Write(host::EngineBlock::AxisWorkPosition, a,
          Read(host::EngineBlock::AxisPosition, a) / stepsPerUnit - Read(host::SetupBlock::AxisWorkOffset, a));
  }
}

void HostStandIn::RunFor(std::uint32_t milliseconds) {
  RunUntil([] { return false; }, milliseconds);
}

// Messages are dispatched before done is tested, so the predicate sees their effects. The unsigned
// difference stays correct when TickCount wraps around. A timeout of 0 still dispatches and tests
// done once.
bool HostStandIn::RunUntil(const std::function<bool()>& done, std::uint32_t timeoutMilliseconds) {
  const std::uint32_t start = platform::TickCount();
  for (;;) {
    platform::DispatchWaitingMessages();
    if (done()) return true;
    if (platform::TickCount() - start >= timeoutMilliseconds) return false;
    platform::Sleep(1);
  }
}

// Only the first dot splits the name, and a "Block" suffix on the block part is dropped, so
// "XBlock.y" and "X.y" find the same field. A name without a dot, or one that matches nothing,
// gives null.
const host::FieldDescriptor* HostStandIn::FindField(std::string_view qualifiedName) const {
  const std::size_t dot = qualifiedName.find('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string_view block = qualifiedName.substr(0, dot);
  if (block.ends_with("Block")) block.remove_suffix(5);
  const std::string_view name = qualifiedName.substr(dot + 1);
  for (const host::FieldDescriptor& field : host::kAllFields) {
    if (field.block == block && field.name == name) return &field;
  }
  return nullptr;
}

bool HostStandIn::GetField(const host::FieldDescriptor& field, std::uint32_t index, std::uint32_t inner,
                           double& value) const {
  // The element lies at offset + stride × index + type size × inner, once both indexes pass the
  // bounds check.
  if (index >= field.count || inner >= field.inner) return false;
  const std::byte* at = blocks_[static_cast<int>(field.blockId)].data() + field.offset + field.stride * index +
                        host::FieldTypeSize(field.type) * inner;
  switch (field.type) {
    case host::FieldType::u8: value = ReadAs<std::uint8_t>(at); break;
    case host::FieldType::i8: value = ReadAs<std::int8_t>(at); break;
    case host::FieldType::u16: value = ReadAs<std::uint16_t>(at); break;
    case host::FieldType::i32: value = ReadAs<std::int32_t>(at); break;
    case host::FieldType::u32: value = ReadAs<std::uint32_t>(at); break;
    case host::FieldType::f64: value = ReadAs<double>(at); break;
    case host::FieldType::ptr: value = static_cast<double>(ReadAs<std::uintptr_t>(at)); break;
  }
  return true;
}

bool HostStandIn::SetField(const host::FieldDescriptor& field, std::uint32_t index, std::uint32_t inner,
                           double value) {
  // Values that are not finite are rejected before any byte is written.
  if (index >= field.count || inner >= field.inner || !std::isfinite(value)) return false;
  std::byte* at = Block(field.blockId) + field.offset + field.stride * index + host::FieldTypeSize(field.type) * inner;
  switch (field.type) {
    // Converting through int64 makes negative values wrap in unsigned types, so -1 stored as u8
    // becomes 255. Fractions are truncated toward zero.
    case host::FieldType::u8: WriteAs(at, static_cast<std::uint8_t>(static_cast<std::int64_t>(value))); break;
    case host::FieldType::i8: WriteAs(at, static_cast<std::int8_t>(static_cast<std::int64_t>(value))); break;
    case host::FieldType::u16: WriteAs(at, static_cast<std::uint16_t>(static_cast<std::int64_t>(value))); break;
    case host::FieldType::i32: WriteAs(at, static_cast<std::int32_t>(static_cast<std::int64_t>(value))); break;
    case host::FieldType::u32: WriteAs(at, static_cast<std::uint32_t>(static_cast<std::int64_t>(value))); break;
    case host::FieldType::f64: WriteAs(at, value); break;
    case host::FieldType::ptr: return false;  // the host's own pointers are not for scripts
  }
  return true;
}

void HostStandIn::UseHostStatusString(std::function<std::string()> read) {
  // Clearing the bit is what VeltraStandInHostObjects reports from then on.
  ownObjectLayouts_ &= ~host::kStandInStatusRecord;
  readHostStatusString_ = std::move(read);
}

void HostStandIn::UseHostFrameObject(const void* object) {
  // Clears the frame bit, then points MainFrame at the given object instead of mainWindow_.
  ownObjectLayouts_ &= ~host::kStandInFrameObject;
  WriteAs<std::uintptr_t>(Block(host::Block::View) + host::ViewBlock::MainFrame.offset,
                          reinterpret_cast<std::uintptr_t>(object));
}

std::string HostStandIn::StatusLine() const {
  if (readHostStatusString_) return readHostStatusString_();
  const std::byte* record = blocks_[static_cast<int>(host::Block::Planner)].data() + statusRecordOffset_;
  const auto length = ReadAs<std::uint32_t>(record + host::kStatusTextLengthOffset);
  // The length is clamped to capacity minus 1 (511), so a larger length never reads past the text
  // area.
  return std::string(reinterpret_cast<const char*>(record + host::kStatusTextTextOffset),
                     std::min(length, kStatusTextCapacity - 1));
}

std::uint32_t HostStandIn::StatusSerial() const {
  const std::byte* record = blocks_[static_cast<int>(host::Block::Planner)].data() + statusRecordOffset_;
  return ReadAs<std::uint32_t>(record + host::kStatusTextSerialOffset);
}

// A code that was never set reads as 0.0.
double HostStandIn::Dro(std::int32_t code) const {
  auto found = dros_.find(code);
  return found == dros_.end() ? 0.0 : found->second;
}

void HostStandIn::SetDroValue(std::int32_t code, double value) { dros_[code] = value; }

// A code that was never set reads as off.
bool HostStandIn::Led(std::int32_t code) const {
  auto found = leds_.find(code);
  return found != leds_.end() && found->second;
}

void HostStandIn::SetLedValue(std::int32_t code, bool on) { leds_[code] = on; }

// Hands out consecutive ids starting at 20000, and the first reservation fixes menuBase_.
// Reserving 4 and then 2 returns 20000 and then 20004, while menuBase_ stays 20000.
std::int32_t HostStandIn::ReserveMenuRange(std::int32_t count) {
  const std::int32_t first = nextMenuId_;
  nextMenuId_ += count;
  if (menuBase_ == 0) menuBase_ = first;
  return first;
}

void HostStandIn::PressButton(std::int32_t code) {
  // Every press is recorded in order. ShuttleToggle also flips the ShuttleMode LED.
  buttonPresses_.push_back(code);
  if (code == host::Button::ShuttleToggle) leds_[host::Led::ShuttleMode] = !Led(host::Led::ShuttleMode);
}

// A null text is stored as an empty string, so CodeText still shows that the call happened.
void HostStandIn::RecordCode(const char* text) { codeText_ = text ? text : ""; }

void HostStandIn::ChooseMenuItem(std::uint32_t id) {
  // The id is posted rather than handled directly, then the dispatch that follows handles it
  // before the function returns.
  platform::PostToWindow(mainWindow_.window, platform::kMsgCommand, id, 0);
  platform::DispatchWaitingMessages();
}

std::string HostStandIn::DescribeMenus() const {
  std::ostringstream out;
  DescribeMenu(menuBar_, 0, out);
  return out.str();
}

}  // namespace veltra::hoststub
