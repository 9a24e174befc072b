// The standard and common controls: their class names, their messages and
// the structures those messages carry, as Windows defines them (the ANSI
// forms). On Windows the structures go to the real controls unchanged, so
// their layout is Windows' own, and the texts they point to are ANSI: keep
// them ASCII (the texts of templates and SetText are UTF-8 everywhere).
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/messages.h"

namespace platform {

// Class names.
inline constexpr const char* kButtonClass = "Button";
// Each name is the class a window is created with to get that control.
inline constexpr const char* kEditClass = "Edit";
inline constexpr const char* kStaticClass = "Static";
inline constexpr const char* kListBoxClass = "ListBox";
inline constexpr const char* kComboBoxClass = "ComboBox";
// The Sys and msctls names are the common-controls classes; kDialogClass is the numeric form
// Windows uses for the dialog class, a '#' and a decimal atom.
inline constexpr const char* kListViewClass = "SysListView32";
inline constexpr const char* kHeaderClass = "SysHeader32";
inline constexpr const char* kTabControlClass = "SysTabControl32";
inline constexpr const char* kTrackbarClass = "msctls_trackbar32";
inline constexpr const char* kProgressClass = "msctls_progress32";
inline constexpr const char* kIpAddressClass = "SysIPAddress32";
inline constexpr const char* kDialogClass = "#32770";

// Buttons.
inline constexpr std::uint32_t kBmGetCheck = 0x00F0;
// The wparam of kBmSetCheck is one of the kBst check states below.
inline constexpr std::uint32_t kBmSetCheck = 0x00F1;
inline constexpr std::uint32_t kBmGetState = 0x00F2;
inline constexpr std::uint32_t kBmSetState = 0x00F3;
inline constexpr std::uint32_t kBmSetStyle = 0x00F4;
inline constexpr std::uint32_t kBmClick = 0x00F5;
inline constexpr std::uint32_t kBmGetImage = 0x00F6;
inline constexpr std::uint32_t kBmSetImage = 0x00F7;
// Values 0 to 2 are check states; 4 and 8 are bits that kBmGetState adds. A checked, pushed button
// therefore reports 1 | 4 = 5, and its check state is the result & 3.
inline constexpr int kBstUnchecked = 0;
inline constexpr int kBstChecked = 1;
inline constexpr int kBstIndeterminate = 2;
inline constexpr int kBstPushed = 4;
inline constexpr int kBstFocus = 8;
// These go in the wparam of kBmSetImage and kStmSetImage and say whether the lparam is a bitmap
// handle or an icon handle.
inline constexpr std::uintptr_t kImageBitmap = 0;
inline constexpr std::uintptr_t kImageIcon = 1;

// Statics.
inline constexpr std::uint32_t kStmSetIcon = 0x0170;
inline constexpr std::uint32_t kStmGetIcon = 0x0171;
inline constexpr std::uint32_t kStmSetImage = 0x0172;
inline constexpr std::uint32_t kStmGetImage = 0x0173;

// Edits.
inline constexpr std::uint32_t kEmGetSel = 0x00B0;
// kEmSetSel takes the start in wparam and the end in lparam; 0 and -1 select all the text.
inline constexpr std::uint32_t kEmSetSel = 0x00B1;
inline constexpr std::uint32_t kEmGetModify = 0x00B8;
inline constexpr std::uint32_t kEmSetModify = 0x00B9;
inline constexpr std::uint32_t kEmReplaceSel = 0x00C2;
inline constexpr std::uint32_t kEmLimitText = 0x00C5;
inline constexpr std::uint32_t kEmSetReadOnly = 0x00CF;
inline constexpr std::uint32_t kEmGetLimitText = 0x00D5;

// Combo boxes.
inline constexpr std::uint32_t kCbAddString = 0x0143;
inline constexpr std::uint32_t kCbDeleteString = 0x0144;
inline constexpr std::uint32_t kCbGetCount = 0x0146;
inline constexpr std::uint32_t kCbGetCurSel = 0x0147;
// kCbGetLbText copies into the caller's buffer, which needs kCbGetLbTextLen's answer plus one byte
// for the terminator.
inline constexpr std::uint32_t kCbGetLbText = 0x0148;
inline constexpr std::uint32_t kCbGetLbTextLen = 0x0149;
inline constexpr std::uint32_t kCbInsertString = 0x014A;
inline constexpr std::uint32_t kCbResetContent = 0x014B;
// FindString matches a prefix and FindStringExact matches the whole text; wparam is the index to
// search after, and -1 starts from the top.
inline constexpr std::uint32_t kCbFindString = 0x014C;
inline constexpr std::uint32_t kCbSelectString = 0x014D;
inline constexpr std::uint32_t kCbSetCurSel = 0x014E;
inline constexpr std::uint32_t kCbShowDropDown = 0x014F;
inline constexpr std::uint32_t kCbGetItemData = 0x0150;
inline constexpr std::uint32_t kCbSetItemData = 0x0151;
inline constexpr std::uint32_t kCbGetDroppedState = 0x0157;
inline constexpr std::uint32_t kCbFindStringExact = 0x0158;
// These are intptr_t so that -1 compares against the full-width result.
inline constexpr std::intptr_t kCbErr = -1;

// List boxes.
inline constexpr std::uint32_t kLbAddString = 0x0180;
inline constexpr std::uint32_t kLbInsertString = 0x0181;
inline constexpr std::uint32_t kLbDeleteString = 0x0182;
inline constexpr std::uint32_t kLbResetContent = 0x0184;
inline constexpr std::uint32_t kLbSetCurSel = 0x0186;
inline constexpr std::uint32_t kLbGetCurSel = 0x0188;
inline constexpr std::uint32_t kLbGetText = 0x0189;
inline constexpr std::uint32_t kLbGetTextLen = 0x018A;
inline constexpr std::uint32_t kLbGetCount = 0x018B;
inline constexpr std::uint32_t kLbGetTopIndex = 0x018E;
inline constexpr std::uint32_t kLbFindString = 0x018F;
inline constexpr std::uint32_t kLbSetTopIndex = 0x0197;
inline constexpr std::uint32_t kLbGetItemRect = 0x0198;
inline constexpr std::uint32_t kLbGetItemData = 0x0199;
inline constexpr std::uint32_t kLbSetItemData = 0x019A;
inline constexpr std::uint32_t kLbGetItemHeight = 0x01A1;
inline constexpr std::uint32_t kLbFindStringExact = 0x01A2;
inline constexpr std::intptr_t kLbErr = -1;

// List views.
inline constexpr std::uint32_t kLvmFirst = 0x1000;
inline constexpr std::uint32_t kLvmGetItemCount = kLvmFirst + 4;
inline constexpr std::uint32_t kLvmGetItem = kLvmFirst + 5;
inline constexpr std::uint32_t kLvmSetItem = kLvmFirst + 6;
inline constexpr std::uint32_t kLvmInsertItem = kLvmFirst + 7;
inline constexpr std::uint32_t kLvmDeleteItem = kLvmFirst + 8;
inline constexpr std::uint32_t kLvmDeleteAllItems = kLvmFirst + 9;
inline constexpr std::uint32_t kLvmGetNextItem = kLvmFirst + 12;
inline constexpr std::uint32_t kLvmGetItemRect = kLvmFirst + 14;
inline constexpr std::uint32_t kLvmHitTest = kLvmFirst + 18;
inline constexpr std::uint32_t kLvmEnsureVisible = kLvmFirst + 19;
inline constexpr std::uint32_t kLvmScroll = kLvmFirst + 20;
inline constexpr std::uint32_t kLvmRedrawItems = kLvmFirst + 21;
inline constexpr std::uint32_t kLvmGetColumn = kLvmFirst + 25;
inline constexpr std::uint32_t kLvmSetColumn = kLvmFirst + 26;
inline constexpr std::uint32_t kLvmInsertColumn = kLvmFirst + 27;
inline constexpr std::uint32_t kLvmDeleteColumn = kLvmFirst + 28;
inline constexpr std::uint32_t kLvmGetColumnWidth = kLvmFirst + 29;
inline constexpr std::uint32_t kLvmSetColumnWidth = kLvmFirst + 30;
inline constexpr std::uint32_t kLvmGetHeader = kLvmFirst + 31;
inline constexpr std::uint32_t kLvmGetTopIndex = kLvmFirst + 39;
inline constexpr std::uint32_t kLvmGetCountPerPage = kLvmFirst + 40;
inline constexpr std::uint32_t kLvmSetItemState = kLvmFirst + 43;
inline constexpr std::uint32_t kLvmGetItemState = kLvmFirst + 44;
// Fills the text buffer of the ListViewItem it is given, up to textMax characters, for the item
// and subItem named there.
inline constexpr std::uint32_t kLvmGetItemText = kLvmFirst + 45;
inline constexpr std::uint32_t kLvmSetItemText = kLvmFirst + 46;
// Takes the mask of the style bits to change in wparam and their new values in lparam.
inline constexpr std::uint32_t kLvmSetExtendedStyle = kLvmFirst + 54;
inline constexpr std::uint32_t kLvmGetExtendedStyle = kLvmFirst + 55;
inline constexpr std::uint32_t kLvmGetSubItemRect = kLvmFirst + 56;
inline constexpr std::uint32_t kLvmSubItemHitTest = kLvmFirst + 57;
// These bits say which ListViewColumn fields are valid; a column given text and width has mask =
// 0x0004 | 0x0002 = 0x0006.
inline constexpr std::uint32_t kLvcfFormat = 0x0001;
inline constexpr std::uint32_t kLvcfWidth = 0x0002;
inline constexpr std::uint32_t kLvcfText = 0x0004;
inline constexpr std::uint32_t kLvcfSubItem = 0x0008;
// These values go in ListViewColumn.format.
inline constexpr std::int32_t kLvcfmtLeft = 0;
inline constexpr std::int32_t kLvcfmtRight = 1;
inline constexpr std::int32_t kLvcfmtCenter = 2;
// These bits say which ListViewItem fields are valid; with kLvifState, only the bits set in
// stateMask are read or changed.
inline constexpr std::uint32_t kLvifText = 0x0001;
inline constexpr std::uint32_t kLvifParam = 0x0004;
inline constexpr std::uint32_t kLvifState = 0x0008;
// For example, selecting and focusing an item sets both state and stateMask to 0x0002 | 0x0001 =
// 3.
inline constexpr std::uint32_t kLvisFocused = 0x0001;
inline constexpr std::uint32_t kLvisSelected = 0x0002;
// These are the flags of kLvmGetNextItem; a start index of -1 begins before the first item.
inline constexpr std::uint32_t kLvniAll = 0x0000;
inline constexpr std::uint32_t kLvniFocused = 0x0001;
inline constexpr std::uint32_t kLvniSelected = 0x0002;
// Windows reads this code from the left edge of the rectangle passed with kLvmGetItemRect, and
// fills in the whole rectangle.
inline constexpr std::int32_t kLvirBounds = 0;
inline constexpr std::int32_t kLvirLabel = 2;
// kLvhtOnItem, 0x000E, shares bit 0x0008 with kLvhtAbove, so flags & kLvhtOnItem is also nonzero
// for a point above the items.
inline constexpr std::uint32_t kLvhtNowhere = 0x0001;
inline constexpr std::uint32_t kLvhtOnItemLabel = 0x0004;
inline constexpr std::uint32_t kLvhtOnItem = 0x000E;
inline constexpr std::uint32_t kLvhtAbove = 0x0008;
inline constexpr std::uint32_t kLvhtBelow = 0x0010;

// Headers.
inline constexpr std::uint32_t kHdmFirst = 0x1200;
inline constexpr std::uint32_t kHdmGetItemCount = kHdmFirst + 0;
inline constexpr std::uint32_t kHdmInsertItem = kHdmFirst + 1;
inline constexpr std::uint32_t kHdmDeleteItem = kHdmFirst + 2;
inline constexpr std::uint32_t kHdmGetItem = kHdmFirst + 3;
inline constexpr std::uint32_t kHdmSetItem = kHdmFirst + 4;
inline constexpr std::uint32_t kHdmGetItemRect = kHdmFirst + 7;
// These bits say which HeaderItem fields are valid.
inline constexpr std::uint32_t kHdiWidth = 0x0001;
inline constexpr std::uint32_t kHdiText = 0x0002;
inline constexpr std::uint32_t kHdiFormat = 0x0004;

// Tab controls.
inline constexpr std::uint32_t kTcmFirst = 0x1300;
inline constexpr std::uint32_t kTcmGetItemCount = kTcmFirst + 4;
inline constexpr std::uint32_t kTcmGetItem = kTcmFirst + 5;
inline constexpr std::uint32_t kTcmSetItem = kTcmFirst + 6;
inline constexpr std::uint32_t kTcmInsertItem = kTcmFirst + 7;
inline constexpr std::uint32_t kTcmDeleteItem = kTcmFirst + 8;
inline constexpr std::uint32_t kTcmDeleteAllItems = kTcmFirst + 9;
inline constexpr std::uint32_t kTcmGetItemRect = kTcmFirst + 10;
inline constexpr std::uint32_t kTcmGetCurSel = kTcmFirst + 11;
inline constexpr std::uint32_t kTcmSetCurSel = kTcmFirst + 12;
inline constexpr std::uint32_t kTcmAdjustRect = kTcmFirst + 40;
// These bits say which TabItem fields are valid.
inline constexpr std::uint32_t kTcifText = 0x0001;
inline constexpr std::uint32_t kTcifParam = 0x0008;

// Trackbars (notifying their parent with kMsgHScroll or kMsgVScroll).
inline constexpr std::uint32_t kTbmGetPos = kMsgUser + 0;
inline constexpr std::uint32_t kTbmGetRangeMin = kMsgUser + 1;
inline constexpr std::uint32_t kTbmGetRangeMax = kMsgUser + 2;
inline constexpr std::uint32_t kTbmSetPos = kMsgUser + 5;
inline constexpr std::uint32_t kTbmSetRange = kMsgUser + 6;
inline constexpr std::uint32_t kTbmSetRangeMin = kMsgUser + 7;
inline constexpr std::uint32_t kTbmSetRangeMax = kMsgUser + 8;
inline constexpr std::uint32_t kTbmSetTicFreq = kMsgUser + 20;
inline constexpr std::uint32_t kTbmSetPageSize = kMsgUser + 21;
inline constexpr std::uint32_t kTbmGetPageSize = kMsgUser + 22;
inline constexpr std::uint32_t kTbmSetLineSize = kMsgUser + 23;
inline constexpr std::uint32_t kTbmGetLineSize = kMsgUser + 24;

// Progress bars.
inline constexpr std::uint32_t kPbmSetRange = kMsgUser + 1;
inline constexpr std::uint32_t kPbmSetPos = kMsgUser + 2;
inline constexpr std::uint32_t kPbmDeltaPos = kMsgUser + 3;
inline constexpr std::uint32_t kPbmSetStep = kMsgUser + 4;
inline constexpr std::uint32_t kPbmStepIt = kMsgUser + 5;
// kPbmSetRange32 takes the low bound in wparam and the high bound in lparam, each a full 32 bits;
// kPbmSetRange packs both into the 16-bit halves of lparam.
inline constexpr std::uint32_t kPbmSetRange32 = kMsgUser + 6;
inline constexpr std::uint32_t kPbmGetRange = kMsgUser + 7;
inline constexpr std::uint32_t kPbmGetPos = kMsgUser + 8;

// IP address controls. The address is 32 bits, the first field in the
// most significant byte; kIpmGetAddress answers how many fields are filled.
inline constexpr std::uint32_t kIpmClearAddress = kMsgUser + 100;
// The lparam is an address as MakeIpAddress builds it.
inline constexpr std::uint32_t kIpmSetAddress = kMsgUser + 101;
inline constexpr std::uint32_t kIpmGetAddress = kMsgUser + 102;
inline constexpr std::uint32_t kIpmSetRange = kMsgUser + 103;
inline constexpr std::uint32_t kIpmSetFocus = kMsgUser + 104;
inline constexpr std::uint32_t kIpmIsBlank = kMsgUser + 105;
// For example, MakeIpAddress(192, 168, 1, 20) gives 0xC0A80114.
constexpr std::uint32_t MakeIpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(c) << 8) | d;
}

// Structures (NMHDR, NMLISTVIEW, NMITEMACTIVATE, NMHEADERA, HDITEMA,
// LVCOLUMNA, LVITEMA, LVHITTESTINFO, TCITEMA, NMIPADDRESS, DRAWITEMSTRUCT,
// MEASUREITEMSTRUCT, CREATESTRUCTA, WINDOWPOS).
struct NotifyHeader {
  // Every notification structure below begins with this header, so a received pointer can be read
  // as a NotifyHeader first and then, by code, as the full structure.
  Window from = nullptr;
  std::uintptr_t idFrom = 0;
  std::uint32_t code = 0;
};

// For clicks, action holds the point; lparam is the item's own data.
struct ListViewNotify {
  NotifyHeader header;
  std::int32_t item = 0;
  std::int32_t subItem = 0;
  std::uint32_t newState = 0;
  std::uint32_t oldState = 0;
  std::uint32_t changed = 0;
  Point action;
  std::intptr_t lparam = 0;
};

// The leading fields match ListViewNotify field for field, with keyFlags added at the end.
struct ItemActivateNotify {
  NotifyHeader header;
  std::int32_t item = 0;
  std::int32_t subItem = 0;
  std::uint32_t newState = 0;
  std::uint32_t oldState = 0;
  std::uint32_t changed = 0;
  Point action;
  std::intptr_t lparam = 0;
  std::uint32_t keyFlags = 0;
};

struct HeaderItem {
  // For reads, text is the caller's buffer and textMax its size in characters.
  std::uint32_t mask = 0;
  std::int32_t width = 0;
  char* text = nullptr;
  void* bitmap = nullptr;
  std::int32_t textMax = 0;
  std::int32_t format = 0;
  std::intptr_t lparam = 0;
  std::int32_t image = 0;
  std::int32_t order = 0;
  std::uint32_t type = 0;
  void* filter = nullptr;
};

struct HeaderNotify {
  NotifyHeader header;
  std::int32_t item = 0;
  std::int32_t button = 0;
  HeaderItem* headerItem = nullptr;
};

// text is read only when mask has kLvcfText; for kLvmGetColumn it must point to a buffer of
// textMax characters.
struct ListViewColumn {
  std::uint32_t mask = 0;
  std::int32_t format = 0;
  std::int32_t width = 0;
  char* text = nullptr;
  std::int32_t textMax = 0;
  std::int32_t subItem = 0;
  std::int32_t image = 0;
  std::int32_t order = 0;
};

struct ListViewItem {
  // item and subItem select a cell, where subItem 0 is the item itself; columns counts the entries
  // that columnList points to.
  std::uint32_t mask = 0;
  std::int32_t item = 0;
  std::int32_t subItem = 0;
  std::uint32_t state = 0;
  std::uint32_t stateMask = 0;
  char* text = nullptr;
  std::int32_t textMax = 0;
  std::int32_t image = 0;
  std::intptr_t lparam = 0;
  std::int32_t indent = 0;
  std::int32_t groupId = 0;
  std::uint32_t columns = 0;
  std::uint32_t* columnList = nullptr;
};

// What kLvnKeyDown carries; packed to one byte, as Windows declares it.
#pragma pack(push, 1)
struct ListViewKeyDown {
  // With one-byte packing, flags follows key directly at offset sizeof(NotifyHeader) + 2, with no
  // padding between them.
  NotifyHeader header;
  std::uint16_t key = 0;
  std::uint32_t flags = 0;
};
#pragma pack(pop)

struct ListViewHitTest {
  // point goes in, in client coordinates; flags, item and subItem come back, and item is -1 when
  // no item is hit.
  Point point;
  std::uint32_t flags = 0;
  std::int32_t item = 0;
  std::int32_t subItem = 0;
};

struct TabItem {
  // As with the other structures, mask says which fields are valid and textMax sizes text when
  // reading.
  std::uint32_t mask = 0;
  std::uint32_t state = 0;
  std::uint32_t stateMask = 0;
  char* text = nullptr;
  std::int32_t textMax = 0;
  std::int32_t image = 0;
  std::intptr_t lparam = 0;
};

struct IpAddressNotify {
  NotifyHeader header;
  // field is the index, 0 to 3, of the address field that changed, and value is its new value.
  std::int32_t field = 0;
  std::int32_t value = 0;
};

struct DrawItem {
  // The receiver draws onto dc inside rect; itemData is the item's own data.
  std::uint32_t controlType = 0;
  std::uint32_t controlId = 0;
  std::uint32_t itemId = 0;
  std::uint32_t itemAction = 0;
  std::uint32_t itemState = 0;
  Window item = nullptr;
  DeviceContext dc = nullptr;
  Rect rect;
  std::uintptr_t itemData = 0;
};

struct MeasureItem {
  // itemWidth and itemHeight are filled in by whoever handles the message.
  std::uint32_t controlType = 0;
  std::uint32_t controlId = 0;
  std::uint32_t itemId = 0;
  std::uint32_t itemWidth = 0;
  std::uint32_t itemHeight = 0;
  std::uintptr_t itemData = 0;
};

// What kMsgCreate's lparam points to.
struct CreateStruct {
  // The size and position fields come in the order cy, cx, y, x, so values are set by name, never
  // by position.
  void* createParams = nullptr;
  void* instance = nullptr;
  void* menu = nullptr;
  Window parent = nullptr;
  std::int32_t cy = 0;
  std::int32_t cx = 0;
  std::int32_t y = 0;
  std::int32_t x = 0;
  std::int32_t style = 0;
  const char* name = nullptr;
  const char* className = nullptr;
  std::uint32_t exStyle = 0;
};

// What kMsgWindowPosChanged's lparam points to.
struct WindowPos {
  // Unlike CreateStruct, this structure orders its fields x, y, cx, cy.
  Window window = nullptr;
  Window insertAfter = nullptr;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  std::uint32_t flags = 0;
};

}  // namespace platform
