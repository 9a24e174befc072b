// The numbers of the window system, as Windows numbers them: messages,
// notification codes, scroll requests, hit-test answers, virtual keys and
// the dialog codes of keyboard handling. On Windows they go straight to the
// real windows; the Linux backend implements them.
#pragma once

#include <cstdint>

#include "platform/messages.h"

namespace platform {

// Window messages.
inline constexpr std::uint32_t kMsgNull = 0x0000;
inline constexpr std::uint32_t kMsgCreate = 0x0001;
inline constexpr std::uint32_t kMsgDestroy = 0x0002;
inline constexpr std::uint32_t kMsgMove = 0x0003;
// The number 0x0004 is skipped, so nothing here answers to it; only the values matter, not an
// unbroken run.
inline constexpr std::uint32_t kMsgSize = 0x0005;
inline constexpr std::uint32_t kMsgActivate = 0x0006;
inline constexpr std::uint32_t kMsgSetFocus = 0x0007;
inline constexpr std::uint32_t kMsgKillFocus = 0x0008;
inline constexpr std::uint32_t kMsgEnable = 0x000A;
inline constexpr std::uint32_t kMsgSetRedraw = 0x000B;
inline constexpr std::uint32_t kMsgSetText = 0x000C;
inline constexpr std::uint32_t kMsgGetText = 0x000D;
inline constexpr std::uint32_t kMsgGetTextLength = 0x000E;
inline constexpr std::uint32_t kMsgPaint = 0x000F;
inline constexpr std::uint32_t kMsgEraseBackground = 0x0014;
inline constexpr std::uint32_t kMsgShowWindow = 0x0018;
inline constexpr std::uint32_t kMsgCancelMode = 0x001F;
inline constexpr std::uint32_t kMsgSetCursor = 0x0020;
// Sent to a dialog to move the focus among its controls in the tab order that FirstChild and
// NextSibling walk.
inline constexpr std::uint32_t kMsgNextDialogControl = 0x0028;
inline constexpr std::uint32_t kMsgDrawItem = 0x002B;
inline constexpr std::uint32_t kMsgMeasureItem = 0x002C;
inline constexpr std::uint32_t kMsgSetFont = 0x0030;
inline constexpr std::uint32_t kMsgGetFont = 0x0031;
inline constexpr std::uint32_t kMsgWindowPosChanged = 0x0047;
inline constexpr std::uint32_t kMsgNotify = 0x004E;
inline constexpr std::uint32_t kMsgNcHitTest = 0x0084;
inline constexpr std::uint32_t kMsgNcMouseMove = 0x00A0;
inline constexpr std::uint32_t kMsgNcLButtonDown = 0x00A1;
inline constexpr std::uint32_t kMsgNcLButtonUp = 0x00A2;
// Listed out of numeric order, after the nonclient mouse messages, though its value falls between
// kMsgNcHitTest and kMsgNcMouseMove; lookups go by value, so the order of these lines means
// nothing.
inline constexpr std::uint32_t kMsgGetDialogCode = 0x0087;
inline constexpr std::uint32_t kMsgKeyDown = 0x0100;
inline constexpr std::uint32_t kMsgKeyUp = 0x0101;
inline constexpr std::uint32_t kMsgChar = 0x0102;
inline constexpr std::uint32_t kMsgInitDialog = 0x0110;
inline constexpr std::uint32_t kMsgSysCommand = 0x0112;
// Not a message but a value of kMsgSysCommand's wparam, which is why it is typed as wparam is
// (uintptr_t) rather than as a message number.
inline constexpr std::uintptr_t kScClose = 0xF060;
inline constexpr std::uint32_t kMsgHScroll = 0x0114;
inline constexpr std::uint32_t kMsgVScroll = 0x0115;
inline constexpr std::uint32_t kMsgCtlColorEdit = 0x0133;
inline constexpr std::uint32_t kMsgCtlColorListBox = 0x0134;
inline constexpr std::uint32_t kMsgCtlColorButton = 0x0135;
inline constexpr std::uint32_t kMsgCtlColorDialog = 0x0136;
inline constexpr std::uint32_t kMsgCtlColorStatic = 0x0138;
inline constexpr std::uint32_t kMsgMouseMove = 0x0200;
inline constexpr std::uint32_t kMsgLButtonDown = 0x0201;
inline constexpr std::uint32_t kMsgLButtonUp = 0x0202;
inline constexpr std::uint32_t kMsgLButtonDoubleClick = 0x0203;
inline constexpr std::uint32_t kMsgRButtonDown = 0x0204;
inline constexpr std::uint32_t kMsgRButtonUp = 0x0205;
inline constexpr std::uint32_t kMsgRButtonDoubleClick = 0x0206;
inline constexpr std::uint32_t kMsgMouseWheel = 0x020A;
inline constexpr std::uint32_t kMsgCaptureChanged = 0x0215;
// Dialog messages: the default push button's id.
inline constexpr std::uint32_t kDmGetDefId = kMsgUser + 0;
// kDmGetDefId equals kMsgUser itself (0x0400) and kDmSetDefId is 0x0401, so a private message
// numbered from kMsgUser and sent to a dialog collides with them. kDmGetDefId's answer carries
// kDcHasDefId in its high word and the button's id in its low word: MakeLong(kIdOk, kDcHasDefId)
// for an OK default button, read back with HighWord and LowWord.
inline constexpr std::uint32_t kDmSetDefId = kMsgUser + 1;
// The high word of kDmGetDefId's answer when there is a default button.
inline constexpr std::uint16_t kDcHasDefId = 0x534B;

// Notification codes of kMsgCommand (high word of wparam).
inline constexpr std::uint16_t kBnClicked = 0;
inline constexpr std::uint16_t kBnDoubleClicked = 5;
// Command codes ride in the high word of wparam above the control id: kEnChange from control 5
// arrives as MakeLong(5, 0x0300), which is 0x03000005, and HighWord of it gives 0x0300 back.
inline constexpr std::uint16_t kEnSetFocus = 0x0100;
inline constexpr std::uint16_t kEnKillFocus = 0x0200;
inline constexpr std::uint16_t kEnChange = 0x0300;
inline constexpr std::uint16_t kEnUpdate = 0x0400;
inline constexpr std::uint16_t kEnMaxText = 0x0501;
// Codes repeat across control kinds (kCbnSelChange and kLbnSelChange are both 1, kBnClicked and
// kStnClicked both 0), so a code means something only once the sender is known by its id.
inline constexpr std::uint16_t kCbnSelChange = 1;
inline constexpr std::uint16_t kCbnSetFocus = 3;
inline constexpr std::uint16_t kCbnKillFocus = 4;
inline constexpr std::uint16_t kCbnDropDown = 7;
inline constexpr std::uint16_t kCbnCloseUp = 8;
inline constexpr std::uint16_t kCbnSelEndOk = 9;
inline constexpr std::uint16_t kLbnSelChange = 1;
inline constexpr std::uint16_t kLbnDoubleClick = 2;
inline constexpr std::uint16_t kLbnSetFocus = 4;
inline constexpr std::uint16_t kLbnKillFocus = 5;
inline constexpr std::uint16_t kStnClicked = 0;

// Notification codes of kMsgNotify (NotifyHeader::code).
inline constexpr std::uint32_t kNmClick = static_cast<std::uint32_t>(-2);
// Negative codes are stored wrapped into 32 bits (-3 becomes 0xFFFFFFFD), so NotifyHeader::code
// must be compared with these constants, not with a signed literal.
inline constexpr std::uint32_t kNmDoubleClick = static_cast<std::uint32_t>(-3);
inline constexpr std::uint32_t kNmReturn = static_cast<std::uint32_t>(-4);
inline constexpr std::uint32_t kNmRightClick = static_cast<std::uint32_t>(-5);
inline constexpr std::uint32_t kNmSetFocus = static_cast<std::uint32_t>(-7);
inline constexpr std::uint32_t kNmKillFocus = static_cast<std::uint32_t>(-8);
// Each control kind's codes sit in their own block of negative numbers: list view from -100,
// header from -300, tab control from -550, the address control at -860.
inline constexpr std::uint32_t kLvnItemChanging = static_cast<std::uint32_t>(-100);
inline constexpr std::uint32_t kLvnItemChanged = static_cast<std::uint32_t>(-101);
inline constexpr std::uint32_t kLvnColumnClick = static_cast<std::uint32_t>(-108);
inline constexpr std::uint32_t kLvnKeyDown = static_cast<std::uint32_t>(-155);
inline constexpr std::uint32_t kLvnBeginScroll = static_cast<std::uint32_t>(-180);
inline constexpr std::uint32_t kLvnEndScroll = static_cast<std::uint32_t>(-181);
// A header sends the "A" codes to an ANSI parent; a list view's own header
// may send the "W" codes on Windows whatever the parent, so handle both.
inline constexpr std::uint32_t kHdnItemChangingA = static_cast<std::uint32_t>(-300);
inline constexpr std::uint32_t kHdnItemChangedA = static_cast<std::uint32_t>(-301);
inline constexpr std::uint32_t kHdnDividerDoubleClickA = static_cast<std::uint32_t>(-305);
inline constexpr std::uint32_t kHdnBeginTrackA = static_cast<std::uint32_t>(-306);
inline constexpr std::uint32_t kHdnEndTrackA = static_cast<std::uint32_t>(-307);
inline constexpr std::uint32_t kHdnTrackA = static_cast<std::uint32_t>(-308);
// Each "W" code is its "A" code minus 20 (-300 becomes -320), the same spacing for all six pairs.
inline constexpr std::uint32_t kHdnItemChangingW = static_cast<std::uint32_t>(-320);
inline constexpr std::uint32_t kHdnItemChangedW = static_cast<std::uint32_t>(-321);
inline constexpr std::uint32_t kHdnDividerDoubleClickW = static_cast<std::uint32_t>(-325);
inline constexpr std::uint32_t kHdnBeginTrackW = static_cast<std::uint32_t>(-326);
inline constexpr std::uint32_t kHdnEndTrackW = static_cast<std::uint32_t>(-327);
inline constexpr std::uint32_t kHdnTrackW = static_cast<std::uint32_t>(-328);
inline constexpr std::uint32_t kTcnKeyDown = static_cast<std::uint32_t>(-550);
inline constexpr std::uint32_t kTcnSelChange = static_cast<std::uint32_t>(-551);
inline constexpr std::uint32_t kTcnSelChanging = static_cast<std::uint32_t>(-552);
inline constexpr std::uint32_t kIpnFieldChanged = static_cast<std::uint32_t>(-860);

// Scroll bar requests (low word of kMsgVScroll/kMsgHScroll's wparam); a
// trackbar sends the same numbers.
inline constexpr std::uint16_t kSbLineUp = 0;
inline constexpr std::uint16_t kSbLineDown = 1;
inline constexpr std::uint16_t kSbPageUp = 2;
inline constexpr std::uint16_t kSbPageDown = 3;
// With kSbThumbPosition and kSbThumbTrack the thumb's position comes in the high word of wparam;
// being 16 bits, it cannot carry a larger range, for which ScrollInfo's trackPos is read instead.
inline constexpr std::uint16_t kSbThumbPosition = 4;
inline constexpr std::uint16_t kSbThumbTrack = 5;
inline constexpr std::uint16_t kSbTop = 6;
inline constexpr std::uint16_t kSbBottom = 7;
inline constexpr std::uint16_t kSbEndScroll = 8;
// Which scroll bar.
inline constexpr int kSbHorz = 0;
inline constexpr int kSbVert = 1;
// kSbCtl names a scroll bar that is a control of its own rather than part of a window. These bar
// numbers share the values 0 to 2 with the request codes above, so the two must not be mixed.
inline constexpr int kSbCtl = 2;
// The wheel turns in notches of this many units.
inline constexpr int kWheelDelta = 120;

// Answers to kMsgNcHitTest.
inline constexpr std::intptr_t kHtTransparent = -1;
// Hit-test answers are signed, as the procedure's result is, so kHtTransparent stays -1.
inline constexpr std::intptr_t kHtNowhere = 0;
inline constexpr std::intptr_t kHtClient = 1;
inline constexpr std::intptr_t kHtCaption = 2;
inline constexpr std::intptr_t kHtHScroll = 6;
inline constexpr std::intptr_t kHtVScroll = 7;
inline constexpr std::intptr_t kHtBorder = 18;

// Buttons and keys held, in the wparam of mouse messages.
inline constexpr std::uintptr_t kMkLButton = 0x0001;
// These are bits and combine: the left button held with Shift gives wparam 0x0005.
inline constexpr std::uintptr_t kMkRButton = 0x0002;
inline constexpr std::uintptr_t kMkShift = 0x0004;
inline constexpr std::uintptr_t kMkControl = 0x0008;

// Virtual key codes; the digits and letters are their upper-case characters.
inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkPrior = 0x21;
inline constexpr std::uint32_t kVkNext = 0x22;
inline constexpr std::uint32_t kVkEnd = 0x23;
inline constexpr std::uint32_t kVkHome = 0x24;
inline constexpr std::uint32_t kVkLeft = 0x25;
inline constexpr std::uint32_t kVkUp = 0x26;
inline constexpr std::uint32_t kVkRight = 0x27;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkDelete = 0x2E;
// The keypad digits run on from kVkNumpad0 one per digit, so keypad 3 is 0x60 + 3 = 0x63 and
// keypad 9 is 0x69.
inline constexpr std::uint32_t kVkNumpad0 = 0x60;
inline constexpr std::uint32_t kVkNumpad3 = 0x63;
inline constexpr std::uint32_t kVkNumpad9 = 0x69;
inline constexpr std::uint32_t kVkF1 = 0x70;

// Answers to kMsgGetDialogCode: which keys a control keeps from the dialog.
inline constexpr std::intptr_t kDlgcWantArrows = 0x0001;
inline constexpr std::intptr_t kDlgcWantTab = 0x0002;
inline constexpr std::intptr_t kDlgcWantAllKeys = 0x0004;
// The same bit as kDlgcWantAllKeys, so an answer holding 0x0004 cannot tell the two apart.
inline constexpr std::intptr_t kDlgcWantMessage = 0x0004;
// Answers combine bits: an edit control keeping the arrows and characters and taking a selection
// answers 0x0001 | 0x0080 | 0x0008 = 0x0089.
inline constexpr std::intptr_t kDlgcHasSetSel = 0x0008;
inline constexpr std::intptr_t kDlgcDefPushButton = 0x0010;
inline constexpr std::intptr_t kDlgcUndefPushButton = 0x0020;
inline constexpr std::intptr_t kDlgcRadioButton = 0x0040;
inline constexpr std::intptr_t kDlgcWantChars = 0x0080;
inline constexpr std::intptr_t kDlgcStatic = 0x0100;
inline constexpr std::intptr_t kDlgcButton = 0x2000;

// Command ids of the standard buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Owner-drawn controls (kMsgDrawItem, kMsgMeasureItem).
inline constexpr std::uint32_t kOdtListBox = 2;
// Kinds of owner-drawn control; the list view's 102 stands apart from the small numbers of the
// others.
inline constexpr std::uint32_t kOdtComboBox = 3;
inline constexpr std::uint32_t kOdtButton = 4;
inline constexpr std::uint32_t kOdtStatic = 5;
inline constexpr std::uint32_t kOdtListView = 102;
// Action bits (kOda) and state bits (kOds) reuse the same values (0x0001 is both kOdaDrawEntire
// and kOdsSelected), so each must be tested against its own field of the draw request, never
// against the other.
inline constexpr std::uint32_t kOdaDrawEntire = 0x0001;
inline constexpr std::uint32_t kOdaSelect = 0x0002;
inline constexpr std::uint32_t kOdaFocus = 0x0004;
// State bits combine as well: a selected item that holds the focus carries 0x0001 | 0x0010 =
// 0x0011.
inline constexpr std::uint32_t kOdsSelected = 0x0001;
inline constexpr std::uint32_t kOdsGrayed = 0x0002;
inline constexpr std::uint32_t kOdsDisabled = 0x0004;
inline constexpr std::uint32_t kOdsChecked = 0x0008;
inline constexpr std::uint32_t kOdsFocus = 0x0010;

}  // namespace platform
