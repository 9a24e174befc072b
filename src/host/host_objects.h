// The two host objects the plugin reaches through the blocks, and the one
// place that knows their layouts. The real host is a 32-bit MFC program; the
// host stand-ins have layouts of their own, which they declare through a
// function their program exports, so that nothing is ever guessed.
//
// Status line (PlannerBlock.StatusMessage, 4 bytes):
//   MFC 4.2 (MFC42.DLL) CString: a pointer to the characters, preceded by
//     i32 nRefs, i32 nDataLength, i32 nAllocLength (lengths without the
//     terminator). The empty string is a shared static header with nRefs -1.
//     Only MFC allocates and frees the buffers: the plugin assigns in place,
//     or through MFC's exported CString::operator=(const char*).
//   MFC 7 and later (mfc70.dll ... mfc140.dll), the ATL string: a pointer to
//     the characters, preceded by IAtlStringMgr* pStringMgr, i32 nDataLength,
//     i32 nAllocLength, i32 nRefs (< 0 locked, > 1 shared). Buffers come from
//     the string manager's virtual functions.
//   The stand-ins' record: the byte offset, from the start of the planner
//     block, of u32 capacity (terminator included), u32 length, u32 serial
//     (incremented by every assignment), then the text.
// Main window (ViewBlock.MainFrame points to it):
//   MFC CFrameWnd: its window handle m_hWnd, 32 bits, at 0x1C (MFC 4.2).
//   The stand-ins' object: a pointer-sized window handle first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host_callbacks.h"
#include "platform/menu.h"
#include "platform/messages.h"

// MFC's member functions and the string manager's virtual functions take the
// object in ECX on 32-bit x86; elsewhere as their first argument. GCC
// applies the convention to plain functions too, and says so; here that is
// the point.
#if defined(__i386__)
#define VELTRA_THISCALL __attribute__((thiscall))
#define VELTRA_THISCALL_TYPES_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wattributes\"")
#define VELTRA_THISCALL_TYPES_END _Pragma("GCC diagnostic pop")
#else
#define VELTRA_THISCALL
#define VELTRA_THISCALL_TYPES_BEGIN
#define VELTRA_THISCALL_TYPES_END
#endif

namespace veltra::host {

// The stand-ins' program exports this function; its bits name the objects
// laid out as the stand-ins lay them out. An object whose bit is clear is
// taken as the real host's.
inline constexpr const char* kStandInObjectsExport = "VeltraStandInHostObjects";
inline constexpr std::uint32_t kStandInStatusRecord = 1;
inline constexpr std::uint32_t kStandInFrameObject = 2;
using StandInObjectsFn = std::uint32_t(VELTRA_CDECL*)();

// The stand-ins' status record.
inline constexpr std::uint32_t kStatusTextCapacityOffset = 0;
inline constexpr std::uint32_t kStatusTextLengthOffset = 4;
inline constexpr std::uint32_t kStatusTextSerialOffset = 8;
inline constexpr std::uint32_t kStatusTextTextOffset = 12;

// MFC 4.2's CString header, by offset before the characters.
inline constexpr const char* kMfc42Module = "MFC42.DLL";
inline constexpr std::size_t kMfc42HeaderSize = 12;
inline constexpr std::size_t kMfc42RefsOffset = 0;
inline constexpr std::size_t kMfc42LengthOffset = 4;
inline constexpr std::size_t kMfc42AllocOffset = 8;
// CString::operator=(const char*), exported by MFC42.DLL by ordinal only. 860
// is the ordinal commonly listed for it; every call is checked afterwards.
inline constexpr std::uint16_t kMfc42AssignOrdinal = 860;
VELTRA_THISCALL_TYPES_BEGIN
using Mfc42AssignFn = const void*(VELTRA_THISCALL*)(void* string, const char* text);
VELTRA_THISCALL_TYPES_END

// The ATL string's header (MFC 7 and later).
inline constexpr const char* kAtlMfcModules[] = {"mfc70.dll",  "mfc71.dll",  "mfc80.dll",  "mfc90.dll",
                                                 "mfc100.dll", "mfc110.dll", "mfc120.dll", "mfc140.dll"};
inline constexpr std::size_t kAtlManagerOffset = 0;
inline constexpr std::size_t kAtlLengthOffset = sizeof(void*);
inline constexpr std::size_t kAtlAllocOffset = kAtlLengthOffset + 4;
inline constexpr std::size_t kAtlRefsOffset = kAtlAllocOffset + 4;
inline constexpr std::size_t kAtlHeaderSize = (kAtlRefsOffset + 4 + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
// IAtlStringMgr's virtual functions, in the order of its table.
enum class AtlManagerSlot : std::size_t { Allocate, Free, Reallocate, GetNilString, Clone, Count };
VELTRA_THISCALL_TYPES_BEGIN
extern "C" {
using AtlAllocateFn = void*(VELTRA_THISCALL*)(void* manager, int chars, int charSize);
using AtlFreeFn = void(VELTRA_THISCALL*)(void* manager, void* data);
using AtlReallocateFn = void*(VELTRA_THISCALL*)(void* manager, void* data, int chars, int charSize);
using AtlGetNilStringFn = void*(VELTRA_THISCALL*)(void* manager);
using AtlCloneFn = void*(VELTRA_THISCALL*)(void* manager);
}
VELTRA_THISCALL_TYPES_END

// MFC's CFrameWnd.
inline constexpr std::size_t kMfcFrameWindowHandleOffset = 0x1C;

enum class StatusLineLayout : std::uint8_t { Unknown, StandInRecord, Mfc42, Atl };

// At InitControl: which layouts the host's objects have, from the stand-ins'
// declaration or the MFC module the process has loaded. A statically linked
// MFC is told apart later, by the content of the string's header.
void DetectHostObjects();
StatusLineLayout StatusLayout();

// Assigns the text to the host's status line the way its string type assigns
// it. Where the layout is unknown or a check fails, nothing is written and
// the first such failure of the session is shown in a message box.
bool AssignStatusText(std::string_view text);
// What every part of the plugin shows the user on the status line.
inline void ShowStatus(std::string_view text) { AssignStatusText(text); }

// The position of the first top-level item of the menu bar whose text is
// exactly "PlugIn Control", the plugin's menu; -1 when there is none.
inline constexpr std::string_view kPluginMenuText = "PlugIn Control";
int PluginMenuPosition(platform::Menu bar);

// At PostInitControl: the host's main window, from the frame object when
// that holds a top-level window of this process with a menu bar, else the
// calling thread's top-level window whose menu bar holds "PlugIn Control".
// Null, and said once, when there is none.
platform::Window FindMainWindow();
// The window found (null before, or when none was).
platform::Window MainWindow();

}  // namespace veltra::host
