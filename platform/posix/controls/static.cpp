// Static controls: text (left, centred, right, wrapped or not), icons,
// frames and rectangles, etched lines and frames, sunken fields.

#include <charconv>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// Answers a static control's messages and draws one of several looks chosen by the type bits of
// its style. icon_ holds the icon that icon statics show, either set by message or loaded from the
// window text.
class Static {
 public:
  explicit Static(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    // Font messages go to the holder first. When the holder reports one as handled, its result is
    // returned with no further processing.
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgCreate:
        // A sunken static has the static edge, as on Windows.
        if (Style(window_) & kSsSunken) SetExStyle(window_, ExStyle(window_) | kWsExStaticEdge);
        if (Type() == kSsIcon) LoadNamedIcon();
        return 0;
      case kMsgGetDialogCode:
        return kDlgcStatic;
      case kMsgNcHitTest:
        // Without the notify style, hit tests report transparent, so mouse input passes to
        // whatever lies beneath and no click notification is sent.
        return (Style(window_) & kSsNotify) ? kHtClient : kHtTransparent;
      case kMsgLButtonDown:
        if (Style(window_) & kSsNotify) NotifyCommand(window_, kStnClicked);
        return 0;
      case kStmSetIcon:
      case kStmSetImage: {
        const auto previous = reinterpret_cast<std::intptr_t>(icon_);
        // The icon message carries the handle in wparam and the image message carries it in
        // lparam. The previous handle is returned and is not released here.
        icon_ = reinterpret_cast<Icon>(message.id == kStmSetIcon ? message.wparam
                                                                 : static_cast<std::uintptr_t>(message.lparam));
        InvalidateRect(window_, nullptr, true);
        return previous;
      }
      case kStmGetIcon:
      case kStmGetImage:
        return reinterpret_cast<std::intptr_t>(icon_);
      case kMsgSetText: {
        // The default procedure stores the new text first, so LoadNamedIcon below reads the new
        // name.
        const std::intptr_t done = DefaultProcedure(message);
        if (Type() == kSsIcon) LoadNamedIcon();
        InvalidateRect(window_, nullptr, true);
        return done;
      }
      case kMsgEnable:
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgEraseBackground:
        return 1;
      case kMsgPaint:
        Paint();
        return 0;
      default:
        return DefaultProcedure(message);
    }
  }

 private:
  // The type is one enumerated value in the masked bits, not a set of flags, so it is compared for
  // equality.
  std::uint32_t Type() const { return Style(window_) & kSsTypeMask; }

  // An icon static of a template names its icon resource as "#id".
  void LoadNamedIcon() {
    const std::string text = Text(window_);
    int id = 0;
    // The text needs '#' followed by at least one digit. from_chars stops at the first non-digit,
    // so "#12x" still yields 12. If loading fails, icon_ keeps its previous value.
    if (text.size() > 1 && text[0] == '#' &&
        std::from_chars(text.data() + 1, text.data() + text.size(), id).ec == std::errc()) {
      if (Icon icon = LoadIconResource(id, 32, 32)) icon_ = icon;
    }
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const Rect client = ClientRect(window_);
    const std::uint32_t type = Type();
    // Frames, rectangles, etched lines and owner-drawn statics paint on their own and return. They
    // never ask the parent for colours and never draw the text.
    switch (type) {
      case kSsBlackFrame:
      case kSsGrayFrame:
      case kSsWhiteFrame: {
        // Black, gray and white map to the dark shadow, button shadow and button highlight
        // colours.
        const int index = type == kSsBlackFrame  ? kColor3dDkShadow
                          : type == kSsGrayFrame ? kColorBtnShadow
                                                 : kColorBtnHighlight;
        FrameRect(dc, client, SystemColourBrush(index));
        return;
      }
      case kSsBlackRect:
      case kSsGrayRect:
      case kSsWhiteRect: {
        const int index = type == kSsBlackRect  ? kColor3dDkShadow
                          : type == kSsGrayRect ? kColorBtnShadow
                                                : kColorBtnHighlight;
        FillRect(dc, client, SystemColourBrush(index));
        return;
      }
      case kSsEtchedFrame: {
        Rect frame = client;
        DrawEdge(dc, frame, Edge::Etched);
        return;
      }
      case kSsEtchedHorz:
        // A 1-pixel shadow line above a 1-pixel highlight line at the top of the client area,
        // whatever the control's height.
        FillColour(dc, {client.left, client.top, client.right, client.top + 1}, SystemColour(kColorBtnShadow));
        FillColour(dc, {client.left, client.top + 1, client.right, client.top + 2}, SystemColour(kColorBtnHighlight));
        return;
      case kSsEtchedVert:
        FillColour(dc, {client.left, client.top, client.left + 1, client.bottom}, SystemColour(kColorBtnShadow));
        FillColour(dc, {client.left + 1, client.top, client.left + 2, client.bottom}, SystemColour(kColorBtnHighlight));
        return;
      case kSsOwnerDraw: {
        DrawItem item;
        item.controlType = kOdtStatic;
        item.controlId = static_cast<std::uint32_t>(ControlId(window_));
        item.itemAction = kOdaDrawEntire;
        item.item = window_;
        item.dc = dc;
        item.rect = client;
        // The item lives in this stack frame. The send returns only after the parent has drawn, so
        // the pointer stays valid for the whole call.
        SendToWindow(Parent(window_), kMsgDrawItem, item.controlId, reinterpret_cast<std::intptr_t>(&item));
        return;
      }
      default:
        break;
    }
    // Only icon and text types reach this point, and the background is filled with the brush the
    // parent chose through its colour message.
    Brush background = PrepareColours(window_, dc, kMsgCtlColorStatic);
    FillRect(dc, client, background);
    if (type == kSsIcon) {
      if (icon_) {
        const bool centred = (Style(window_) & kSsCenterImage) != 0;
        // Icons are always drawn 32 by 32. Centred in a 48 by 40 client area, the top left lands
        // at (8, 4); without centring the icon sits at the origin.
        DrawIconEx(dc, centred ? (client.Width() - 32) / 2 : 0, centred ? (client.Height() - 32) / 2 : 0, icon_, 32,
                   32);
      }
      return;
    }
    std::uint32_t format = kDtExpandTabs;
    if (type == kSsCenter) format |= kDtCenter;
    if (type == kSsRight) format |= kDtRight;
    // Only the left, centre and right types wrap words. Other text types keep their lines as
    // written.
    if (type == kSsLeft || type == kSsCenter || type == kSsRight) format |= kDtWordBreak;
    // The centre-image style on a text static gives a single line centred vertically, so word
    // wrapping is dropped.
    if (Style(window_) & kSsCenterImage) format = (format & ~kDtWordBreak) | kDtSingleLine | kDtVCenter;
    if (Style(window_) & kSsNoPrefix) format |= kDtNoPrefix;
    Rect area = client;
    const std::string text = Text(window_);
    // Disabled text is drawn gray over the background fill and ignores the parent's text colour.
    if (!IsWindowEnabled(window_)) {
      SetBkMode(dc, kTransparent);
      SetTextColor(dc, SystemColour(kColorGrayText));
      DrawTextIn(dc, text, area, format);
      return;
    }
    // In the colours the parent chose: its background colour behind the
    // text cells (unless it made the background transparent), its brush
    // for the rest.
    DrawTextIn(dc, text, area, format);
  }

  Window window_;
  FontHolder font_;
  Icon icon_ = nullptr;
};

}  // namespace

WindowClass StaticClass() {
  WindowClass windowClass;
  windowClass.name = kStaticClass;
  windowClass.makeProcedure = ProcedureOf<Static>();
  return windowClass;
}

}  // namespace platform::posix
