#include "host/host_objects.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/host_blocks.h"
#include "platform/host_memory.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/module.h"

namespace veltra::host {
namespace {

// The real host is a 32-bit program: its 4-byte string pointer can name
// nothing in a 64-bit process, so there only the stand-ins' record is used.
constexpr bool kHostPointersFit = sizeof(void*) == 4;

struct HostObjects {
  bool detected = false;
  StatusLineLayout status = StatusLineLayout::Unknown;
  // No MFC module is loaded: MFC is linked into the host, and the string's
  // layout is read from its header's content.
  bool mfcLinkedStatically = false;
  bool standInFrame = false;
  // Null when MFC 4.2's assignment is not reachable, or once it has been
  // seen not to do what it should.
  Mfc42AssignFn mfc42Assign = nullptr;
  // Cleared once an ATL string manager has handed back something unusable.
  bool trustManagers = true;
  bool statusFailureShown = false;
  platform::Window mainWindow = nullptr;
};

HostObjects& Objects() {
  static HostObjects objects;
  return objects;
}

std::int32_t ReadI32(const std::byte* at) {
  std::int32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteI32(std::byte* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

std::uint32_t ReadU32(const std::byte* at) { return static_cast<std::uint32_t>(ReadI32(at)); }

void WriteU32(std::byte* at, std::uint32_t value) { WriteI32(at, static_cast<std::int32_t>(value)); }

void* ReadPointer(const std::byte* at) {
  void* value = nullptr;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::byte* AddressOf(std::uintptr_t value) { return reinterpret_cast<std::byte*>(value); }

// --- the stand-ins' status record -------------------------------------------

const char* AssignToStandInRecord(std::string_view text) {
  std::byte* planner = BlockBase(Block::Planner);
  const std::uint32_t offset = PlannerBlock::StatusMessage.Get();
  if (!planner || offset == 0) return "the host keeps no status line";
  std::byte* record = planner + offset;
  if (!platform::IsWritableMemory(record, kStatusTextTextOffset)) return "its status record is not valid";
  const std::uint32_t capacity = ReadU32(record + kStatusTextCapacityOffset);
  if (capacity == 0 || !platform::IsWritableMemory(record, kStatusTextTextOffset + std::size_t{capacity})) {
    return "its status record is not valid";
  }
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), capacity - 1));
  std::memcpy(record + kStatusTextTextOffset, text.data(), length);
  record[kStatusTextTextOffset + length] = std::byte{0};
  WriteU32(record + kStatusTextLengthOffset, length);
  WriteU32(record + kStatusTextSerialOffset, ReadU32(record + kStatusTextSerialOffset) + 1);
  return nullptr;
}

// --- MFC's strings ----------------------------------------------------------

// One reading of a string's header, taken only when it is readable and
// consistent: lengths that fit the allocation, a terminator where the
// length says, a reference count that can be.
struct StringHeader {
  std::byte* header = nullptr;
  std::byte* characters = nullptr;
  std::int32_t refs = 0;
  std::int32_t length = 0;
  std::int32_t alloc = 0;
  void* manager = nullptr;  // the ATL string's
};

std::size_t HeaderSize(StatusLineLayout layout) {
  return layout == StatusLineLayout::Mfc42 ? kMfc42HeaderSize : kAtlHeaderSize;
}

std::optional<StringHeader> ReadHeader(std::uintptr_t characters, StatusLineLayout layout) {
  const std::size_t headerSize = HeaderSize(layout);
  if (characters <= headerSize) return std::nullopt;
  StringHeader h;
  h.characters = AddressOf(characters);
  h.header = AddressOf(characters - headerSize);
  if (!platform::IsReadableMemory(h.header, headerSize + 1)) return std::nullopt;
  if (layout == StatusLineLayout::Mfc42) {
    h.refs = ReadI32(h.header + kMfc42RefsOffset);
    h.length = ReadI32(h.header + kMfc42LengthOffset);
    h.alloc = ReadI32(h.header + kMfc42AllocOffset);
    if (h.refs < -1) return std::nullopt;
  } else {
    h.manager = ReadPointer(h.header + kAtlManagerOffset);
    h.length = ReadI32(h.header + kAtlLengthOffset);
    h.alloc = ReadI32(h.header + kAtlAllocOffset);
    h.refs = ReadI32(h.header + kAtlRefsOffset);
  }
  if (h.refs == 0 || h.length < 0 || h.alloc < h.length) return std::nullopt;
  if (!platform::IsReadableMemory(h.characters, static_cast<std::size_t>(h.alloc) + 1)) return std::nullopt;
  if (h.characters[h.length] != std::byte{0}) return std::nullopt;
  return h;
}

bool HoldsText(const std::optional<StringHeader>& h, std::string_view text) {
  return h && h->refs == 1 && static_cast<std::size_t>(h->length) == text.size() &&
         std::memcmp(h->characters, text.data(), text.size()) == 0;
}

// Only when every byte to be written is writable is any of them written.
bool WriteInPlace(const StringHeader& h, StatusLineLayout layout, std::string_view text) {
  if (!platform::IsWritableMemory(h.header, HeaderSize(layout) + text.size() + 1)) return false;
  std::memcpy(h.characters, text.data(), text.size());
  h.characters[text.size()] = std::byte{0};
  const std::size_t lengthOffset = layout == StatusLineLayout::Mfc42 ? kMfc42LengthOffset : kAtlLengthOffset;
  WriteI32(h.header + lengthOffset, static_cast<std::int32_t>(text.size()));
  return true;
}

std::uintptr_t StatusCharacters() { return PlannerBlock::StatusMessage.Get(); }

const char* AssignMfc42(std::string_view text) {
  const std::optional<StringHeader> h = ReadHeader(StatusCharacters(), StatusLineLayout::Mfc42);
  if (!h) return "its string is not valid";
  // The shared empty string has no room; a buffer with nRefs -1 otherwise is
  // locked by whoever holds it, and MFC would free it under them.
  const bool sharedEmpty = h->refs == -1 && h->alloc == 0;
  const bool locked = h->refs == -1 && !sharedEmpty;
  if ((h->refs == 1 || locked) && text.size() <= static_cast<std::size_t>(h->alloc)) {
    return WriteInPlace(*h, StatusLineLayout::Mfc42, text) ? nullptr : "its string is not writable";
  }
  if (locked) return "its string is locked";
  HostObjects& objects = Objects();
  if (!objects.mfc42Assign) return "MFC's string assignment is not reachable";
  // MFC's CString object is the field itself: it holds the only pointer.
  std::byte* object = BlockBase(Block::Planner) + PlannerBlock::StatusMessage.offset;
  const std::string terminated(text);
  objects.mfc42Assign(object, terminated.c_str());
  if (!HoldsText(ReadHeader(StatusCharacters(), StatusLineLayout::Mfc42), text)) {
    objects.mfc42Assign = nullptr;
    return "MFC's string assignment did not do what it should";
  }
  return nullptr;
}

// An ATL string manager's virtual functions, when its table is readable and
// every entry is code.
struct ManagerTable {
  void* manager = nullptr;
  void* entries[static_cast<std::size_t>(AtlManagerSlot::Count)] = {};

  template <typename Fn>
  Fn Entry(AtlManagerSlot slot) const {
    return reinterpret_cast<Fn>(entries[static_cast<std::size_t>(slot)]);
  }
};

std::optional<ManagerTable> ReadManager(void* manager) {
  if (!platform::IsReadableMemory(manager, sizeof(void*))) return std::nullopt;
  ManagerTable table;
  table.manager = manager;
  const auto* entries = static_cast<const std::byte*>(ReadPointer(static_cast<const std::byte*>(manager)));
  if (!platform::IsReadableMemory(entries, sizeof table.entries)) return std::nullopt;
  for (std::size_t i = 0; i < std::size(table.entries); ++i) {
    table.entries[i] = ReadPointer(entries + i * sizeof(void*));
    if (!platform::IsExecutableMemory(table.entries[i])) return std::nullopt;
  }
  return table;
}

// A buffer a string manager has just handed out: its own, unshared, with
// room for the text, and writable.
std::optional<StringHeader> FreshBuffer(void* data, std::string_view text) {
  if (!data) return std::nullopt;
  const std::optional<StringHeader> h =
      ReadHeader(reinterpret_cast<std::uintptr_t>(data) + kAtlHeaderSize, StatusLineLayout::Atl);
  if (!h || h->refs != 1 || static_cast<std::size_t>(h->alloc) < text.size() ||
      !platform::IsWritableMemory(h->header, kAtlHeaderSize + text.size() + 1)) {
    return std::nullopt;
  }
  return h;
}

const char* DistrustManagers() {
  Objects().trustManagers = false;
  return "the string manager handed back an unusable buffer";
}

const char* AssignAtl(std::string_view text) {
  const std::optional<StringHeader> h = ReadHeader(StatusCharacters(), StatusLineLayout::Atl);
  if (!h) return "its string is not valid";
  const bool shared = h->refs > 1;
  if (!shared && text.size() <= static_cast<std::size_t>(h->alloc)) {
    return WriteInPlace(*h, StatusLineLayout::Atl, text) ? nullptr : "its string is not writable";
  }
  // Whoever locked the buffer keeps a pointer into it.
  if (h->refs < 0) return "its string is locked";
  if (!Objects().trustManagers) return "its string manager is not used any more";
  const std::optional<ManagerTable> manager = ReadManager(h->manager);
  if (!manager) return "its string manager is not valid";
  const int chars = static_cast<int>(text.size());

  std::optional<StringHeader> fresh;
  if (shared) {
    // As ATL forks a shared string: a buffer of its own from a clone of the
    // manager, then one reference fewer on the shared one (which stays with
    // its other holders).
    if (!platform::IsWritableMemory(h->header + kAtlRefsOffset, 4)) return "its string is not writable";
    const std::optional<ManagerTable> clone =
        ReadManager(manager->Entry<AtlCloneFn>(AtlManagerSlot::Clone)(manager->manager));
    if (!clone) return DistrustManagers();
    fresh = FreshBuffer(clone->Entry<AtlAllocateFn>(AtlManagerSlot::Allocate)(clone->manager, chars, 1), text);
    if (!fresh) return DistrustManagers();
    WriteI32(h->header + kAtlRefsOffset, h->refs - 1);
  } else {
    void* data = manager->Entry<AtlReallocateFn>(AtlManagerSlot::Reallocate)(manager->manager, h->header, chars, 1);
    if (!data) return "the string manager has no memory";
    fresh = FreshBuffer(data, text);
    if (!fresh) return DistrustManagers();
  }
  WriteInPlace(*fresh, StatusLineLayout::Atl, text);
  PlannerBlock::StatusMessage.Set(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(fresh->characters)));
  return nullptr;
}

// Without an MFC module to say which, the two headers are told apart by
// their content; a header that reads well both ways decides nothing.
StatusLineLayout LayoutFromContent() {
  const bool mfc42 = ReadHeader(StatusCharacters(), StatusLineLayout::Mfc42).has_value();
  const std::optional<StringHeader> atl = ReadHeader(StatusCharacters(), StatusLineLayout::Atl);
  const bool atlWithManager = atl && ReadManager(atl->manager).has_value();
  if (mfc42 == atlWithManager) return StatusLineLayout::Unknown;
  return mfc42 ? StatusLineLayout::Mfc42 : StatusLineLayout::Atl;
}

const char* Assign(std::string_view text) {
  HostObjects& objects = Objects();
  if (objects.status == StatusLineLayout::Unknown && objects.mfcLinkedStatically) {
    objects.status = LayoutFromContent();
  }
  switch (objects.status) {
    case StatusLineLayout::StandInRecord: return AssignToStandInRecord(text);
    case StatusLineLayout::Mfc42: return AssignMfc42(text);
    case StatusLineLayout::Atl: return AssignAtl(text);
    case StatusLineLayout::Unknown: break;
  }
  return "its string type is not one the plugin knows";
}

// --- the main window ---------------------------------------------------------

platform::Window WindowInFrameObject() {
  const std::uintptr_t object = ViewBlock::MainFrame.Get();
  if (Objects().standInFrame) {
    if (!platform::IsReadableMemory(AddressOf(object), sizeof(void*))) return nullptr;
    return static_cast<platform::Window>(ReadPointer(AddressOf(object)));
  }
  const std::byte* handle = AddressOf(object + kMfcFrameWindowHandleOffset);
  if (object == 0 || !platform::IsReadableMemory(handle, 4)) return nullptr;
  // Window handles are 32-bit values, sign-extended in a 64-bit process.
  return reinterpret_cast<platform::Window>(static_cast<std::intptr_t>(ReadI32(handle)));
}

bool IsMainWindowCandidate(platform::Window window) {
  return platform::IsTopLevelWindowOfProcess(window) && platform::GetWindowMenu(window) != nullptr;
}

void ShowOnce(bool& shown, std::string_view text) {
  if (shown) return;
  shown = true;
  platform::ShowMessageBox(text);
}

}  // namespace

void DetectHostObjects() {
  HostObjects& objects = Objects();
  objects = HostObjects{};
  objects.detected = true;
  const auto standIn = reinterpret_cast<StandInObjectsFn>(platform::ProgramExport(kStandInObjectsExport));
  const std::uint32_t standInObjects = standIn ? standIn() : 0;
  objects.standInFrame = (standInObjects & kStandInFrameObject) != 0;
  if (standInObjects & kStandInStatusRecord) {
    objects.status = StatusLineLayout::StandInRecord;
    return;
  }
  if (!kHostPointersFit) return;
  const platform::LoadedModule mfc42 = platform::FindLoadedModule(kMfc42Module);
  bool atl = false;
  for (const char* module : kAtlMfcModules) atl = atl || platform::FindLoadedModule(module) != nullptr;
  if (mfc42 && !atl) {
    objects.status = StatusLineLayout::Mfc42;
    objects.mfc42Assign = reinterpret_cast<Mfc42AssignFn>(platform::ModuleOrdinalExport(mfc42, kMfc42AssignOrdinal));
  } else if (atl && !mfc42) {
    objects.status = StatusLineLayout::Atl;
  } else {
    objects.mfcLinkedStatically = true;
  }
}

StatusLineLayout StatusLayout() {
  if (!Objects().detected) DetectHostObjects();
  return Objects().status;
}

bool AssignStatusText(std::string_view text) {
  StatusLayout();
  // The host's strings are terminated: the text ends where a terminator would.
  text = text.substr(0, text.find('\0'));
  const char* problem = Assign(text);
  if (!problem) return true;
  ShowOnce(Objects().statusFailureShown, std::string("The plugin cannot write to the host's status line: ") +
                                             problem + ". Its status texts are not shown.");
  return false;
}

int PluginMenuPosition(platform::Menu bar) {
  const int count = platform::MenuItemCount(bar);
  for (int position = 0; position < count; ++position) {
    // The text is asked the way the host's menu wants it: the length first,
    // then into a buffer one character longer.
    const int length = platform::MenuItemTextLength(bar, position);
    if (length < 0) continue;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = platform::MenuItemText(bar, position, buffer.data(), length + 1);
    if (copied >= 0 && std::string_view(buffer.data(), static_cast<std::size_t>(copied)) == kPluginMenuText) {
      return position;
    }
  }
  return -1;
}

platform::Window FindMainWindow() {
  StatusLayout();
  HostObjects& objects = Objects();
  objects.mainWindow = nullptr;
  if (const platform::Window framed = WindowInFrameObject(); IsMainWindowCandidate(framed)) {
    objects.mainWindow = framed;
  } else {
    for (const platform::Window window : platform::ThreadTopLevelWindows()) {
      const platform::Menu bar = platform::GetWindowMenu(window);
      if (bar && PluginMenuPosition(bar) >= 0) {
        objects.mainWindow = window;
        break;
      }
    }
  }
  if (!objects.mainWindow) {
    platform::ShowMessageBox("The plugin cannot find the host's main window: its menu entries are not added.");
  }
  return objects.mainWindow;
}

platform::Window MainWindow() { return Objects().mainWindow; }

}  // namespace veltra::host
