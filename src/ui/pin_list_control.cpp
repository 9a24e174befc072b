/*
 * Drives an owner-drawn report list with one row per controller input pin, editing the page's
 * records in place. Attach subclasses the list, makes it re-measure its rows, and adds four
 * columns and one text-less item per pin; Draw then paints each row from its record. Clicks and
 * keys toggle a pin's enable flag or open a child edit over the time cell. That editor is closed,
 * and its number stored clamped, by Enter, focus loss, scrolling, header drags or a page save.
 * cursorColumn_ picks the cell the keyboard acts on and the one the selection frame outlines.
 */
#include "ui/pin_list_control.h"

#include <algorithm>
#include <string>

#include "platform/controls.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "platform/window_styles.h"

namespace veltra::ui {
namespace {

using namespace platform;

constexpr int kIconSize = 16;
constexpr int kInfoIndent = 6;
constexpr Colour kGridColour = Rgb(180, 180, 180);
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);

constexpr const char* kColumnTitles[] = {"Input No", "Enable", "Debounce time [us]", "Pin info"};

bool IsDigitKey(std::uint32_t key, char& digit) {
  if (key >= '0' && key <= '9') {
    digit = static_cast<char>(key);
    return true;
  }
  // Numpad digits map by their offset from kVkNumpad0, so both digit rows open the editor with the
  // same character.
  if (key >= kVkNumpad0 && key <= kVkNumpad9) {
    digit = static_cast<char>('0' + (key - kVkNumpad0));
    return true;
  }
  return false;
}

// The text's leading decimal number, as the C library's atoi reads it (0 when
// there is none), saturated instead of overflowing.
std::int64_t LeadingNumber(const std::string& text) {
  // For " -42abc" it skips the space, takes the sign and reads 42, giving -42. "abc" gives 0. The
  // 10^12 cap keeps value * 10 far from the int64 limit.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1'000'000'000'000);
  }
  return negative ? -value : value;
}

// Header notifications arrive in narrow or wide form; both forms are treated alike.
bool IsHeaderCode(std::uint32_t code, std::uint32_t ansi, std::uint32_t wide) { return code == ansi || code == wide; }

}  // namespace

void PinListControl::Attach(Window list, std::span<PinFilterRecord, kControllerInputPins> records, int rowHeight,
                            std::int32_t highestTime) {
  list_ = list;
  records_ = records;
  rowHeight_ = rowHeight;
  highestTime_ = highestTime;
  // Each attach starts the keyboard on the Enable column and clears the editing and header-drag
  // state.
  cursorColumn_ = kEnableColumn;
  editor_ = nullptr;
  editorRow_ = -1;
  tracking_ = false;
  trackEnded_ = false;
  enabledIcon_ = LoadIconResource(kPinEnabledIconId, kIconSize, kIconSize);
  disabledIcon_ = LoadIconResource(kPinDisabledIconId, kIconSize, kIconSize);
  SubclassWindow(list, [this](const Message& message, const WindowProcedure& next) { return ListMessage(message, next); });

  // A list asks its parent for the height of owner-drawn rows when its size
  // changes: a change there and back makes it ask again.
  const Rect place = WindowRect(list);
  SetWindowPos(list, nullptr, 0, 0, place.Width(), place.Height() + 1, kSwpNoMove | kSwpNoZOrder);
  SetWindowPos(list, nullptr, 0, 0, place.Width(), place.Height(), kSwpNoMove | kSwpNoZOrder);

  // The client width less a vertical scroll bar. E.g. 400 pixels give 60, 60, 120 and 160, the
  // last column taking any rounding remainder.
  const int width = ClientRect(list).Width() - SystemMetric(kSmCxVScroll);
  const int widths[] = {width * 15 / 100, width * 15 / 100, width * 30 / 100,
                        width - 2 * (width * 15 / 100) - width * 30 / 100};
  for (int column = 0; column < 4; ++column) {
    ListViewColumn info;
    info.mask = kLvcfText | kLvcfWidth | kLvcfSubItem;
    info.text = const_cast<char*>(kColumnTitles[column]);
    info.width = widths[column];
    info.subItem = column;
    SendToWindow(list, kLvmInsertColumn, static_cast<std::uintptr_t>(column), reinterpret_cast<std::intptr_t>(&info));
  }
  // Items carry no text. Item n is drawn entirely from record n, which is pin n + 1.
  for (int row = 0; row < kControllerInputPins; ++row) {
    ListViewItem item;
    item.item = row;
    SendToWindow(list, kLvmInsertItem, 0, reinterpret_cast<std::intptr_t>(&item));
  }
}

void PinListControl::Measure(MeasureItem& item) const { item.itemHeight = static_cast<std::uint32_t>(rowHeight_); }

Rect PinListControl::CellRect(int row, int column) const {
  Rect rect;
  // kLvirBounds asks for the whole row. The column's left edge is then the sum of the widths of
  // the columns before it.
  rect.left = kLvirBounds;
  SendToWindow(list_, kLvmGetItemRect, static_cast<std::uintptr_t>(row), reinterpret_cast<std::intptr_t>(&rect));
  for (int c = 0; c < column; ++c) rect.left += static_cast<int>(SendToWindow(list_, kLvmGetColumnWidth, c));
  rect.right = rect.left + static_cast<int>(SendToWindow(list_, kLvmGetColumnWidth, column));
  return rect;
}

void PinListControl::Draw(const DrawItem& item) {
  const int row = static_cast<int>(item.itemId);
  // A draw before Attach, or for a row outside the pins, paints nothing.
  if (row < 0 || row >= kControllerInputPins || !records_.data()) return;
  const PinFilterRecord& record = records_[static_cast<std::size_t>(row)];
  const DeviceContext dc = item.dc;
  const Rect& bounds = item.rect;

  // Cells come from the header's current widths, so a resized column is followed at the next draw.
  Rect cells[4];
  int left = bounds.left;
  for (int column = 0; column < 4; ++column) {
    const int width = static_cast<int>(SendToWindow(list_, kLvmGetColumnWidth, column));
    cells[column] = {left, bounds.top, left + width, bounds.bottom};
    left += width;
  }
  // The pin-number cell keeps the button-face background. The rest of the row, even past the last
  // column, is white.
  FillRect(dc, cells[kInputColumn], SystemColourBrush(kColorBtnFace));
  const Brush white = CreateSolidBrush(kWhite);
  FillRect(dc, {cells[kEnableColumn].left, bounds.top, bounds.right, bounds.bottom}, white);
  DeleteObject(white);

  const Pen grid = CreatePen(kPsSolid, 1, kGridColour);
  const GdiObject oldPen = SelectObject(dc, grid);
  MoveToEx(dc, bounds.left, bounds.top, nullptr);
  LineTo(dc, bounds.right, bounds.top);
  MoveToEx(dc, bounds.left, bounds.bottom - 1, nullptr);
  LineTo(dc, bounds.right, bounds.bottom - 1);
  for (const Rect& cell : cells) {
    MoveToEx(dc, cell.right - 1, bounds.top, nullptr);
    LineTo(dc, cell.right - 1, bounds.bottom);
  }
  SelectObject(dc, oldPen);
  DeleteObject(grid);

  SetBkMode(dc, kTransparent);
  SetTextColor(dc, kBlack);
  constexpr std::uint32_t kCentred = kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix;
  Rect text = cells[kInputColumn];
  DrawTextIn(dc, std::to_string(row + 1), text, kCentred);
  const Rect& enable = cells[kEnableColumn];
  // The icon is centred: in a 60 by 20 cell it sits 22 pixels across and 2 down.
  DrawIconEx(dc, enable.left + (enable.Width() - kIconSize) / 2, enable.top + (enable.Height() - kIconSize) / 2,
             record.enabled ? enabledIcon_ : disabledIcon_, kIconSize, kIconSize);
  text = cells[kTimeColumn];
  DrawTextIn(dc, std::to_string(record.time), text, kCentred);
  text = cells[kInfoColumn];
  text.left += kInfoIndent;
  SetTextColor(dc, record.infoColour);
  DrawTextIn(dc, record.info, text, kDtLeft | kDtVCenter | kDtSingleLine | kDtNoPrefix);

  // Only the selected row gets the frame, and only around the cell the keyboard is on.
  if (item.itemState & kOdsSelected) {
    FrameRect(dc, cells[cursorColumn_], static_cast<Brush>(StockObject(kBlackBrush)));
  }
  // The open editor follows its row's time cell at each draw of that row, so it keeps its place
  // after a scroll or a column resize. It is hidden once the row has scrolled above the top
  // visible row.
  if (editor_ && editorRow_ == row) {
    const Rect& cell = cells[kTimeColumn];
    MoveWindow(editor_, cell.left + 1, cell.top + 1, cell.Width() - 2, cell.Height() - 2, true);
    const auto top = static_cast<int>(SendToWindow(list_, kLvmGetTopIndex));
    ShowWindow(editor_, row < top ? kSwHide : kSwShow);
  }
}

// Asked of the list each time: a row found while drawing lags behind keys
// typed ahead of the painting, and a space would toggle the row left.
int PinListControl::SelectedRow() const {
  return static_cast<int>(SendToWindow(list_, kLvmGetNextItem, static_cast<std::uintptr_t>(-1), kLvniSelected));
}

void PinListControl::RedrawRow(int row) const {
  if (row < 0 || row >= kControllerInputPins) return;
  SendToWindow(list_, kLvmRedrawItems, static_cast<std::uintptr_t>(row), row);
}

int PinListControl::ColumnAt(Point point, int* row) const {
  ListViewHitTest test;
  test.point = point;
  SendToWindow(list_, kLvmSubItemHitTest, 0, reinterpret_cast<std::intptr_t>(&test));
  // row receives the hit item, which is -1 on a miss; the column is then -1 too.
  if (row) *row = test.item;
  return test.item >= 0 ? test.subItem : -1;
}

void PinListControl::Toggle(int row) {
  if (row < 0 || row >= kControllerInputPins) return;
  // Any non-zero value counts as enabled and toggles to 0.
  std::int32_t& enabled = records_[static_cast<std::size_t>(row)].enabled;
  enabled = enabled ? 0 : 1;
  RedrawRow(row);
}

void PinListControl::Click(Point point) {
  int row = -1;
  const int column = ColumnAt(point, &row);
  if (row < 0 || row >= kControllerInputPins) return;
  // A click on the number or info column changes nothing but still redraws the row.
  if (column == kEnableColumn) {
    cursorColumn_ = kEnableColumn;
    Toggle(row);
  } else if (column == kTimeColumn) {
    cursorColumn_ = kTimeColumn;
    OpenEditor(row, std::to_string(records_[static_cast<std::size_t>(row)].time));
  }
  RedrawRow(row);
}

void PinListControl::OpenEditor(int row, const std::string& text) {
  // An editor already open, on this row or another, has its text stored and is closed first.
  CloseEditor(true);
  const Rect cell = CellRect(row, kTimeColumn);
  editorRow_ = row;
  // Inset one pixel inside the time cell, as a child of the list so it sits in the list's
  // coordinates.
  editor_ = CreateChildWindow(kEditClass, text, kWsChild | kWsVisible | kWsBorder | kEsCenter | kEsAutoHScroll, 0,
                              {cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, list_, kEditorId);
  if (!editor_) {
    editorRow_ = -1;
    return;
  }
  SendToWindow(editor_, kMsgSetFont, static_cast<std::uintptr_t>(SendToWindow(list_, kMsgGetFont)), 0);
  SubclassWindow(editor_,
                 [this](const Message& message, const WindowProcedure& next) { return EditorMessage(message, next); });
  SetFocus(editor_);
  // The caret goes after the text, so a digit typed from the list is followed rather than replaced
  // by the next key.
  SendToWindow(editor_, kEmSetSel, text.size(), static_cast<std::intptr_t>(text.size()));
}

void PinListControl::CloseEditor(bool store) {
  if (!editor_) return;
  // Cleared first: the editor's loss of the focus while it goes comes back here.
  const Window editor = editor_;
  const int row = editorRow_;
  editor_ = nullptr;
  editorRow_ = -1;
  if (store) {
    // E.g. "25000" with a highest time of 10000 stores 10000. Empty or non-numeric text reads as 0
    // before clamping.
    const std::int64_t value = std::clamp<std::int64_t>(LeadingNumber(Text(editor)), lowestTime_, highestTime_);
    records_[static_cast<std::size_t>(row)].time = static_cast<std::int32_t>(value);
  }
  DestroyWindow(editor);
  RedrawRow(row);
}

std::intptr_t PinListControl::EditorMessage(const Message& message, const WindowProcedure& next) {
  switch (message.id) {
    case kMsgGetDialogCode:
      // Enter and Escape are the editor's, not the dialog's.
      return next(message) | kDlgcWantAllKeys;
    case kMsgKeyDown:
      if (message.wparam == kVkReturn || message.wparam == kVkEscape) {
        CloseEditor(message.wparam == kVkReturn);
        SetFocus(list_);
        return 0;
      }
      return next(message);
    case kMsgChar:
      // Swallowed so the edit does not also act on the character of a key already handled above.
      if (message.wparam == '\r' || message.wparam == 0x1B) return 0;
      return next(message);
    case kMsgKillFocus: {
      // The edit handles its own focus loss first. Closing then stores the text, so clicking
      // elsewhere commits the time.
      const std::intptr_t result = next(message);
      CloseEditor(true);
      return result;
    }
    case kMsgMouseWheel:
      // The wheel goes to the focused editor; it is the list's to scroll,
      // which closes the editor.
      CloseEditor(true);
      SendToWindow(list_, message.id, message.wparam, message.lparam);
      return 0;
    default:
      return next(message);
  }
}

std::intptr_t PinListControl::HeaderNotification(const Message& message, const WindowProcedure& next) {
  auto* notify = reinterpret_cast<HeaderNotify*>(message.lparam);
  const std::uint32_t code = notify->header.code;
  // A divider drag closes the editor, whose position would go stale, and starts refusing widths
  // that are too narrow.
  if (IsHeaderCode(code, kHdnBeginTrackA, kHdnBeginTrackW)) {
    CloseEditor(true);
    tracking_ = true;
    trackEnded_ = false;
  } else if (IsHeaderCode(code, kHdnEndTrackA, kHdnEndTrackW)) {
    CloseEditor(true);
    // A header that applies the width only now asks for the change next.
    trackEnded_ = true;
    // Where the header applies the width only at the end of the drag, the
    // end is where a too narrow width is refused.
    if (notify->headerItem && (notify->headerItem->mask & kHdiWidth)) {
      int& width = notify->headerItem->width;
      // A dragged width at or below kNarrowestDragged falls back to the column's current width,
      // and is never below kNarrowestEnded.
      if (width <= kNarrowestDragged) {
        width = static_cast<int>(SendToWindow(list_, kLvmGetColumnWidth, static_cast<std::uintptr_t>(notify->item)));
      }
      width = std::max(width, kNarrowestEnded);
    }
  } else if (IsHeaderCode(code, kHdnItemChangingA, kHdnItemChangingW) || IsHeaderCode(code, kHdnTrackA, kHdnTrackW)) {
    // While tracking, a width of kNarrowestDragged or less is refused by returning 1. After the
    // end, the first changing notice that is not a track notice stops the tracking.
    const bool refused = tracking_ && notify->headerItem && (notify->headerItem->mask & kHdiWidth) &&
                         notify->headerItem->width <= kNarrowestDragged;
    if (trackEnded_ && !IsHeaderCode(code, kHdnTrackA, kHdnTrackW)) tracking_ = false;
    if (refused) return 1;
  } else if (IsHeaderCode(code, kHdnDividerDoubleClickA, kHdnDividerDoubleClickW)) {
    // Divider double-clicks are refused, so they leave the widths as they are.
    return 1;
  }
  return next(message);
}

std::intptr_t PinListControl::ListMessage(const Message& message, const WindowProcedure& next) {
  switch (message.id) {
    case kMsgLButtonDown: {
      // The editor closes before the list's own handling moves the selection. The click is then
      // acted on at the pressed point.
      CloseEditor(true);
      const std::intptr_t result = next(message);
      Click({LowSigned(message.lparam), HighSigned(message.lparam)});
      return result;
    }
    case kMsgSetCursor: {
      // Only over the client area: the hand over enable cells and the I-beam over time cells.
      if (LowWord(static_cast<std::uintptr_t>(message.lparam)) != kHtClient) return next(message);
      const int column = ColumnAt(ScreenToClient(list_, CursorPosition()));
      if (column == kEnableColumn) {
        SetCursor(StandardCursor(StandardCursorKind::Hand));
        return 1;
      }
      if (column == kTimeColumn) {
        SetCursor(StandardCursor(StandardCursorKind::IBeam));
        return 1;
      }
      return next(message);
    }
    case kMsgKeyDown: {
      const auto key = static_cast<std::uint32_t>(message.wparam);
      char digit = 0;
      const int row = SelectedRow();
      // A digit on the time column opens a fresh editor holding just that digit. With no row
      // selected, the key goes on to the list.
      if (IsDigitKey(key, digit) && cursorColumn_ == kTimeColumn && row >= 0) {
        OpenEditor(row, std::string(1, digit));
        return 0;
      }
      if (key == kVkSpace && cursorColumn_ == kEnableColumn && row >= 0) {
        Toggle(row);
        return 0;
      }
      // Left and right only switch the keyboard between Enable and time, never to the other two
      // columns.
      if (key == kVkLeft || key == kVkRight) {
        cursorColumn_ = key == kVkLeft ? kEnableColumn : kTimeColumn;
        RedrawRow(row);
        return 0;
      }
      return next(message);
    }
    case kMsgChar: {
      // The characters of the keys handled above.
      char digit = 0;
      if (message.wparam == ' ' || IsDigitKey(static_cast<std::uint32_t>(message.wparam), digit)) return 0;
      return next(message);
    }
    // Scrolling closes the editor, storing its text, before the list moves.
    case kMsgVScroll:
    case kMsgMouseWheel:
      CloseEditor(true);
      return next(message);
    case kMsgNotify: {
      const auto* header = reinterpret_cast<const NotifyHeader*>(message.lparam);
      const auto headerWindow = reinterpret_cast<Window>(SendToWindow(list_, kLvmGetHeader));
      // Only notices from the list's own header are handled here; the list receives them as the
      // header's parent.
      if (header && header->from == headerWindow) return HeaderNotification(message, next);
      return next(message);
    }
    default:
      return next(message);
  }
}

}  // namespace veltra::ui
