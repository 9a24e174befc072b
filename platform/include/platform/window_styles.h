// Window, dialog and control styles, as Windows numbers them.
#pragma once

#include <cstdint>

namespace platform {

// Window styles.
inline constexpr std::uint32_t kWsOverlapped = 0x00000000;
// kWsOverlapped above is zero, so it adds no bit and a test of style & kWsOverlapped is never
// true. Every window style here lies in the upper 16 bits of the style word. That is why
// kBmSetStyle in the button keeps bits 0xFFFF0000 and replaces only the low 16 bits with the new
// button style.
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsClipSiblings = 0x04000000;
inline constexpr std::uint32_t kWsClipChildren = 0x02000000;
// kWsCaption is kWsBorder | kWsDlgFrame (0x00800000 | 0x00400000 = 0x00C00000). So style &
// kWsCaption is nonzero when either one is set alone; test (style & kWsCaption) == kWsCaption to
// find a real caption.
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsBorder = 0x00800000;
inline constexpr std::uint32_t kWsDlgFrame = 0x00400000;
inline constexpr std::uint32_t kWsVScroll = 0x00200000;
inline constexpr std::uint32_t kWsHScroll = 0x00100000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
// kWsGroup has the same bit as kWsMinimizeBox, and kWsTabStop the same as kWsMaximizeBox. A test
// of the bit cannot tell the two meanings apart. The button code reads them as group start and tab
// stop on sibling controls.
inline constexpr std::uint32_t kWsGroup = 0x00020000;
inline constexpr std::uint32_t kWsTabStop = 0x00010000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;

// Extended window styles.
inline constexpr std::uint32_t kWsExDlgModalFrame = 0x00000001;
// Extended styles are kept in a word of their own. Their low bits therefore do not clash with the
// dialog and control styles that share the low half of the plain style word.
inline constexpr std::uint32_t kWsExNoParentNotify = 0x00000004;
inline constexpr std::uint32_t kWsExTopmost = 0x00000008;
inline constexpr std::uint32_t kWsExTransparent = 0x00000020;
inline constexpr std::uint32_t kWsExToolWindow = 0x00000080;
inline constexpr std::uint32_t kWsExWindowEdge = 0x00000100;
inline constexpr std::uint32_t kWsExClientEdge = 0x00000200;
inline constexpr std::uint32_t kWsExControlParent = 0x00010000;
inline constexpr std::uint32_t kWsExStaticEdge = 0x00020000;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;

// Dialog styles.
inline constexpr std::uint32_t kDs3dLook = 0x0004;
// Dialog styles sit in the low 16 bits of a dialog's style word, where a control keeps its own
// class styles.
inline constexpr std::uint32_t kDsSetFont = 0x0040;
inline constexpr std::uint32_t kDsModalFrame = 0x0080;
inline constexpr std::uint32_t kDsControl = 0x0400;
inline constexpr std::uint32_t kDsCenter = 0x0800;

// Static controls.
inline constexpr std::uint32_t kSsLeft = 0x0000;
// kSsLeft to kSsEtchedFrame are one number held in the low five bits, not flags. Compare (style &
// kSsTypeMask) with one of them. For example, kSsIcon (3) shares bits with kSsCenter (1) and
// kSsRight (2), so a plain bit test would confuse them.
inline constexpr std::uint32_t kSsCenter = 0x0001;
inline constexpr std::uint32_t kSsRight = 0x0002;
inline constexpr std::uint32_t kSsIcon = 0x0003;
inline constexpr std::uint32_t kSsBlackRect = 0x0004;
inline constexpr std::uint32_t kSsGrayRect = 0x0005;
inline constexpr std::uint32_t kSsWhiteRect = 0x0006;
inline constexpr std::uint32_t kSsBlackFrame = 0x0007;
inline constexpr std::uint32_t kSsGrayFrame = 0x0008;
inline constexpr std::uint32_t kSsWhiteFrame = 0x0009;
inline constexpr std::uint32_t kSsSimple = 0x000B;
inline constexpr std::uint32_t kSsLeftNoWordWrap = 0x000C;
inline constexpr std::uint32_t kSsOwnerDraw = 0x000D;
inline constexpr std::uint32_t kSsBitmap = 0x000E;
inline constexpr std::uint32_t kSsEtchedHorz = 0x0010;
inline constexpr std::uint32_t kSsEtchedVert = 0x0011;
inline constexpr std::uint32_t kSsEtchedFrame = 0x0012;
inline constexpr std::uint32_t kSsTypeMask = 0x001F;
// The flags from here on lie above kSsTypeMask and combine with any static type.
inline constexpr std::uint32_t kSsNoPrefix = 0x0080;
inline constexpr std::uint32_t kSsNotify = 0x0100;
inline constexpr std::uint32_t kSsCenterImage = 0x0200;
inline constexpr std::uint32_t kSsRealSizeImage = 0x0800;
inline constexpr std::uint32_t kSsSunken = 0x1000;

// Buttons.
inline constexpr std::uint32_t kBsPushButton = 0x0000;
// As with statics, kBsPushButton to kBsOwnerDraw are a type number, read as style & kBsTypeMask.
// kBsPushButton is zero, so a button with no type bits is a push button.
inline constexpr std::uint32_t kBsDefPushButton = 0x0001;
inline constexpr std::uint32_t kBsCheckBox = 0x0002;
inline constexpr std::uint32_t kBsAutoCheckBox = 0x0003;
inline constexpr std::uint32_t kBsRadioButton = 0x0004;
inline constexpr std::uint32_t kBs3State = 0x0005;
inline constexpr std::uint32_t kBsAuto3State = 0x0006;
inline constexpr std::uint32_t kBsGroupBox = 0x0007;
inline constexpr std::uint32_t kBsAutoRadioButton = 0x0009;
inline constexpr std::uint32_t kBsOwnerDraw = 0x000B;
inline constexpr std::uint32_t kBsTypeMask = 0x000F;
inline constexpr std::uint32_t kBsLeftText = 0x0020;
inline constexpr std::uint32_t kBsIcon = 0x0040;
inline constexpr std::uint32_t kBsBitmap = 0x0080;
inline constexpr std::uint32_t kBsLeft = 0x0100;
inline constexpr std::uint32_t kBsRight = 0x0200;
// kBsCenter is kBsLeft | kBsRight, and kBsVCenter below is kBsTop | kBsBottom. Horizontal and
// vertical alignment are each a two-bit field, so mask with the pair before comparing.
inline constexpr std::uint32_t kBsCenter = 0x0300;
inline constexpr std::uint32_t kBsTop = 0x0400;
inline constexpr std::uint32_t kBsBottom = 0x0800;
inline constexpr std::uint32_t kBsVCenter = 0x0C00;
inline constexpr std::uint32_t kBsPushLike = 0x1000;
inline constexpr std::uint32_t kBsMultiline = 0x2000;
inline constexpr std::uint32_t kBsNotify = 0x4000;
inline constexpr std::uint32_t kBsFlat = 0x8000;

// Edits.
inline constexpr std::uint32_t kEsLeft = 0x0000;
// kEsLeft is zero, the default alignment. kEsCenter and kEsRight are separate values in the low
// two bits.
inline constexpr std::uint32_t kEsCenter = 0x0001;
inline constexpr std::uint32_t kEsRight = 0x0002;
inline constexpr std::uint32_t kEsMultiline = 0x0004;
inline constexpr std::uint32_t kEsPassword = 0x0020;
inline constexpr std::uint32_t kEsAutoVScroll = 0x0040;
inline constexpr std::uint32_t kEsAutoHScroll = 0x0080;
inline constexpr std::uint32_t kEsNoHideSel = 0x0100;
inline constexpr std::uint32_t kEsReadOnly = 0x0800;
inline constexpr std::uint32_t kEsWantReturn = 0x1000;
inline constexpr std::uint32_t kEsNumber = 0x2000;

// Combo boxes.
inline constexpr std::uint32_t kCbsSimple = 0x0001;
inline constexpr std::uint32_t kCbsDropDown = 0x0002;
// kCbsDropDownList equals kCbsSimple | kCbsDropDown. The low two bits hold one combo type and are
// compared as a whole.
inline constexpr std::uint32_t kCbsDropDownList = 0x0003;
inline constexpr std::uint32_t kCbsAutoHScroll = 0x0040;
inline constexpr std::uint32_t kCbsSort = 0x0100;
inline constexpr std::uint32_t kCbsHasStrings = 0x0200;
inline constexpr std::uint32_t kCbsNoIntegralHeight = 0x0400;

// List boxes.
inline constexpr std::uint32_t kLbsNotify = 0x0001;
inline constexpr std::uint32_t kLbsSort = 0x0002;
inline constexpr std::uint32_t kLbsHasStrings = 0x0040;
inline constexpr std::uint32_t kLbsNoIntegralHeight = 0x0100;
inline constexpr std::uint32_t kLbsNoSel = 0x4000;

// List views.
inline constexpr std::uint32_t kLvsIcon = 0x0000;
// kLvsIcon to kLvsList are the view, a number in the bits of kLvsTypeMask. kLvsIcon is zero, so it
// is the view when no type bits are set.
inline constexpr std::uint32_t kLvsReport = 0x0001;
inline constexpr std::uint32_t kLvsSmallIcon = 0x0002;
inline constexpr std::uint32_t kLvsList = 0x0003;
inline constexpr std::uint32_t kLvsTypeMask = 0x0003;
inline constexpr std::uint32_t kLvsSingleSel = 0x0004;
inline constexpr std::uint32_t kLvsShowSelAlways = 0x0008;
inline constexpr std::uint32_t kLvsSortAscending = 0x0010;
inline constexpr std::uint32_t kLvsOwnerDrawFixed = 0x0400;
inline constexpr std::uint32_t kLvsNoColumnHeader = 0x4000;
inline constexpr std::uint32_t kLvsNoSortHeader = 0x8000;
// The kLvsEx values belong to the list view's own extended style word, not the window style. That
// is why kLvsExGridLines can equal kLvsReport without a clash.
inline constexpr std::uint32_t kLvsExGridLines = 0x0001;
inline constexpr std::uint32_t kLvsExFullRowSelect = 0x0020;

// Headers.
inline constexpr std::uint32_t kHdsButtons = 0x0002;
inline constexpr std::uint32_t kHdsFullDrag = 0x0080;

// Tab controls.
inline constexpr std::uint32_t kTcsTabs = 0x0000;
// kTcsTabs and kTcsSingleLine are both zero. They name the defaults and add no bit.
inline constexpr std::uint32_t kTcsSingleLine = 0x0000;
inline constexpr std::uint32_t kTcsMultiline = 0x0200;
inline constexpr std::uint32_t kTcsFocusNever = 0x8000;

// Trackbars.
inline constexpr std::uint32_t kTbsAutoTicks = 0x0001;
inline constexpr std::uint32_t kTbsVert = 0x0002;
// kTbsHorz and kTbsBottom are zero, so a trackbar is horizontal with ticks below unless kTbsVert
// or kTbsTop is set.
inline constexpr std::uint32_t kTbsHorz = 0x0000;
inline constexpr std::uint32_t kTbsTop = 0x0004;
inline constexpr std::uint32_t kTbsBottom = 0x0000;
inline constexpr std::uint32_t kTbsBoth = 0x0008;
inline constexpr std::uint32_t kTbsNoTicks = 0x0010;

// Progress bars.
inline constexpr std::uint32_t kPbsSmooth = 0x01;
inline constexpr std::uint32_t kPbsVertical = 0x04;

// Class styles.
inline constexpr std::uint32_t kCsDoubleClicks = 0x0008;

}  // namespace platform
