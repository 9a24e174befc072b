// List views in report view: columns under a header, rows of texts with
// states (selected, focused) and a parameter, owner-drawn fixed rows (row
// height asked of the parent, each row drawn by it), single selection,
// clicks, keys and scrolling, with the notifications of the common control.

#include <algorithm>
#include <cstring>
#include <vector>

#include "../drawing.h"
#include "controls.h"
#include "platform/dialog.h"

namespace platform::posix {
namespace {

// A width value that SetColumnWidth treats as "fill the rest of the client width", but only for
// the last column.
constexpr int kAutoSizeUseHeader = -2;

// ListView keeps columns_, rows_ (per-column texts, state bits, lparam), a header child window and
// the scroll state. Rows are laid out below the header at rowHeight_ each, starting from row top_.
class ListView {
 public:
  explicit ListView(Window window) : window_(window) {}

  std::intptr_t Handle(const Message& message) {
    std::intptr_t result = 0;
    if (message.id == kMsgSetFont) {
      font_.Handle(message, result);
      // The font is also sent to the header, and Layout then recomputes the header height from the
      // new font.
      if (header_) SendToWindow(header_, kMsgSetFont, message.wparam, message.lparam);
      Layout();
      return 0;
    }
    if (font_.Handle(message, result)) return result;
    switch (message.id) {
      case kMsgCreate:
        Create();
        return 0;
      case kMsgSize:
        Layout();
        return 0;
      case kMsgWindowPosChanged: {
        const auto* position = reinterpret_cast<const WindowPos*>(message.lparam);
        // A size change or frame change asks the parent again for the owner-drawn row height, and
        // the message still goes on to the default procedure.
        if (position && (!(position->flags & kSwpNoSize) || (position->flags & kSwpFrameChanged))) MeasureRows();
        return DefaultProcedure(message);
      }
      case kMsgGetDialogCode:
        return kDlgcWantArrows | kDlgcWantChars;
      case kLvmInsertColumn:
        return InsertColumn(static_cast<int>(message.wparam), reinterpret_cast<const ListViewColumn*>(message.lparam));
      case kLvmDeleteColumn:
        return DeleteColumn(static_cast<int>(message.wparam));
      case kLvmGetColumn:
        return GetColumn(static_cast<int>(message.wparam), reinterpret_cast<ListViewColumn*>(message.lparam));
      case kLvmSetColumn:
        return SetColumn(static_cast<int>(message.wparam), reinterpret_cast<const ListViewColumn*>(message.lparam));
      case kLvmGetColumnWidth:
        return ValidColumn(static_cast<int>(message.wparam)) ? columns_[message.wparam].width : 0;
      case kLvmSetColumnWidth:
        return SetColumnWidth(static_cast<int>(message.wparam), LowSigned(message.lparam));
      case kLvmGetHeader:
        return reinterpret_cast<std::intptr_t>(header_);
      case kLvmInsertItem:
        return InsertItem(reinterpret_cast<const ListViewItem*>(message.lparam));
      case kLvmSetItem:
        return SetItem(reinterpret_cast<const ListViewItem*>(message.lparam));
      case kLvmGetItem:
        return GetItem(reinterpret_cast<ListViewItem*>(message.lparam));
      case kLvmSetItemText: {
        auto* item = reinterpret_cast<ListViewItem*>(message.lparam);
        if (!item) return 0;
        // The caller's struct is copied, and the row is forced to wparam and the mask to text
        // only. SetItemText therefore never changes state or lparam.
        ListViewItem change = *item;
        change.item = static_cast<std::int32_t>(message.wparam);
        change.mask = kLvifText;
        return SetItem(&change);
      }
      case kLvmGetItemText: {
        auto* item = reinterpret_cast<ListViewItem*>(message.lparam);
        if (!item || !ValidRow(static_cast<int>(message.wparam))) return 0;
        // The text is truncated to textMax-1 characters and the copied count is returned. A
        // sub-item beyond the row's texts reads as empty.
        return CopyText(Cell(static_cast<int>(message.wparam), item->subItem), item->text, item->textMax);
      }
      case kLvmDeleteItem: {
        const auto index = static_cast<int>(message.wparam);
        if (!ValidRow(index)) return 0;
        rows_.erase(rows_.begin() + index);
        // top_ is not touched here. Changed calls UpdateScrollBar, which pulls top_ back into
        // range.
        Changed();
        return 1;
      }
      case kLvmDeleteAllItems:
        rows_.clear();
        top_ = 0;
        Changed();
        return 1;
      case kLvmGetItemCount:
        return static_cast<std::intptr_t>(rows_.size());
      case kLvmSetItemState: {
        const auto* item = reinterpret_cast<const ListViewItem*>(message.lparam);
        if (!item) return 0;
        const auto index = static_cast<std::intptr_t>(message.wparam);
        // Index -1 applies the state to every row in order and always reports success.
        if (index == -1) {
          for (int row = 0; row < static_cast<int>(rows_.size()); ++row) SetState(row, item->state, item->stateMask);
          return 1;
        }
        return SetState(static_cast<int>(index), item->state, item->stateMask) ? 1 : 0;
      }
      case kLvmGetItemState: {
        const auto index = static_cast<int>(message.wparam);
        // lparam is the mask of state bits the caller wants back.
        return ValidRow(index) ? static_cast<std::intptr_t>(rows_[static_cast<std::size_t>(index)].state &
                                                            static_cast<std::uint32_t>(message.lparam))
                               : 0;
      }
      case kLvmGetNextItem:
        return NextItem(static_cast<int>(static_cast<std::intptr_t>(message.wparam)),
                        static_cast<std::uint32_t>(message.lparam));
      case kLvmGetItemRect: {
        auto* rect = reinterpret_cast<Rect*>(message.lparam);
        const auto index = static_cast<int>(message.wparam);
        if (!rect || !ValidRow(index)) return 0;
        // On input rect->left carries the request code. kLvirLabel returns the first column's
        // cell, and any other code returns the whole row across all columns.
        const int code = rect->left;
        *rect = code == kLvirLabel ? CellRect(index, 0) : RowRect(index);
        return 1;
      }
      case kLvmGetSubItemRect: {
        auto* rect = reinterpret_cast<Rect*>(message.lparam);
        const auto index = static_cast<int>(message.wparam);
        // On input rect->top carries the sub-item index.
        if (!rect || !ValidRow(index) || !ValidColumn(rect->top)) return 0;
        *rect = CellRect(index, rect->top);
        return 1;
      }
      case kLvmHitTest:
      case kLvmSubItemHitTest: {
        auto* test = reinterpret_cast<ListViewHitTest*>(message.lparam);
        if (!test) return -1;
        HitTest(*test);
        return test->item;
      }
      case kLvmEnsureVisible:
        EnsureVisible(static_cast<int>(message.wparam));
        return 1;
      case kLvmScroll:
        // The pixel delta in lparam's high word is turned into whole rows. For example, 34 px with
        // 17 px rows scrolls 2 rows.
        SetTop(top_ + HighSigned(message.lparam) / std::max(rowHeight_, 1));
        return 1;
      case kLvmRedrawItems: {
        // Rows wparam to lparam are redrawn, both ends included, and invalid rows are skipped.
        for (auto row = static_cast<int>(message.wparam); row <= static_cast<int>(message.lparam); ++row) {
          if (ValidRow(row)) {
            const Rect rect = RowRect(row);
            InvalidateRect(window_, &rect, true);
          }
        }
        return 1;
      }
      case kLvmGetTopIndex:
        return top_;
      case kLvmGetCountPerPage:
        return PerPage();
      case kLvmSetExtendedStyle: {
        const std::uint32_t previous = extended_;
        // A zero wparam means every bit may change, and the previous style is returned. For
        // example, old 0x5 with mask 0x1 and lparam 0 gives 0x4.
        const auto mask = static_cast<std::uint32_t>(message.wparam ? message.wparam : 0xFFFFFFFFu);
        extended_ = (extended_ & ~mask) | (static_cast<std::uint32_t>(message.lparam) & mask);
        InvalidateRect(window_, nullptr, true);
        return previous;
      }
      case kLvmGetExtendedStyle:
        return extended_;
      case kMsgNotify:
        return HeaderNotification(message);
      case kMsgLButtonDown:
      case kMsgLButtonDoubleClick:
      case kMsgRButtonDown:
        return MouseDown(message);
      case kMsgLButtonUp:
        // kNmClick is sent when the button is released, using the hit recorded at button down.
        if (pendingClick_) {
          pendingClick_ = false;
          SendActivate(kNmClick, click_);
        }
        return 0;
      case kMsgKeyDown:
        KeyDown(static_cast<std::uint32_t>(message.wparam));
        return 0;
      case kMsgVScroll:
        Scroll(LowWord(message.wparam), HighWord(message.wparam));
        return 0;
      case kMsgMouseWheel: {
        const auto delta = static_cast<std::int16_t>(HighWord(message.wparam));
        SetTop(top_ - 3 * delta / kWheelDelta);
        return 0;
      }
      case kMsgSetFocus:
      case kMsgKillFocus: {
        focused_ = message.id == kMsgSetFocus;
        InvalidateRect(window_, nullptr, true);
        NotifyHeader header;
        // The parent is told about focus changes with kNmSetFocus or kNmKillFocus, and the
        // selection is repainted because its colours depend on the focus.
        NotifyParent(window_, header, focused_ ? kNmSetFocus : kNmKillFocus);
        return 0;
      }
      case kMsgEnable:
        InvalidateRect(window_, nullptr, true);
        return 0;
      case kMsgEraseBackground:
        // Returning 1 skips erasing, because Paint fills the client area itself.
        return 1;
      case kMsgPaint:
        Paint();
        return 0;
      default:
        return DefaultProcedure(message);
    }
  }

 private:
  struct Column {
    std::string text;
    int width = 0;
    int format = 0;
  };
  // texts holds one entry per column, with column 0 as the item text. A row may hold fewer texts
  // than there are columns, and Cell covers the gap.
  struct Row {
    std::vector<std::string> texts;
    std::uint32_t state = 0;
    std::intptr_t lparam = 0;
  };
  // Click is the hit from a button-down, kept until the matching button-up.
  struct Click {
    int item = -1;
    int subItem = 0;
    Point point;
  };

  bool OwnerDraw() const { return (Style(window_) & kLvsOwnerDrawFixed) != 0; }
  bool SingleSelection() const { return (Style(window_) & kLvsSingleSel) != 0; }
  bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
  bool ValidColumn(int column) const { return column >= 0 && column < static_cast<int>(columns_.size()); }
  // The header height is left out of the per-page count. The result is at least 1.
  int PerPage() const { return std::max(1, (ClientRect(window_).Height() - headerHeight_) / std::max(rowHeight_, 1)); }
  const std::string& Cell(int row, int column) const {
    static const std::string kEmpty;
    const auto& texts = rows_[static_cast<std::size_t>(row)].texts;
    // A missing column yields a static empty string, so the returned reference never dangles.
    return column >= 0 && column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)] : kEmpty;
  }

  // CopyText copies at most size-1 bytes and always adds a terminator. For example, "Report" with
  // size 4 gives "Rep" and returns 3.
  static std::intptr_t CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<std::intptr_t>(count);
  }

  int TextHeight() {
    DeviceContext dc = GetDC(window_);
    SelectObject(dc, ControlFont(window_));
    const int height = TextMetricsOf(dc).height;
    ReleaseDC(window_, dc);
    return height;
  }

  void Create() {
    // The header is left hidden with kLvsNoColumnHeader, and it gets button items unless
    // kLvsNoSortHeader is set.
    const std::uint32_t headerStyle = kWsChild | ((Style(window_) & kLvsNoColumnHeader) ? 0 : kWsVisible) |
                                      ((Style(window_) & kLvsNoSortHeader) ? 0 : kHdsButtons) | kHdsFullDrag;
    // The header starts 17 px tall, and Layout sets its real height from the font.
    header_ = CreateChildWindow(kHeaderClass, "", headerStyle, 0, {0, 0, ClientRect(window_).Width(), 17}, window_, 0);
    // Plain rows are the font height plus 4. MeasureRows replaces this for owner-drawn lists.
    rowHeight_ = TextHeight() + 4;
    MeasureRows();
    Layout();
  }

  // Owner-drawn fixed rows take the height the parent gives them.
  void MeasureRows() {
    if (!OwnerDraw()) return;
    MeasureItem measure;
    measure.controlType = kOdtListView;
    measure.controlId = static_cast<std::uint32_t>(ControlId(window_));
    // The default height is offered to the parent, which may overwrite it. The answer is kept at
    // no less than 1, and a change in height refreshes the scroll bar and the drawing.
    measure.itemHeight = static_cast<std::uint32_t>(TextHeight() + 4);
    SendToWindow(Parent(window_), kMsgMeasureItem, measure.controlId, reinterpret_cast<std::intptr_t>(&measure));
    const int height = std::max(static_cast<int>(measure.itemHeight), 1);
    if (height != rowHeight_) {
      rowHeight_ = height;
      Changed();
    }
  }

  void Layout() {
    if (!header_) return;
    const bool shown = !(Style(window_) & kLvsNoColumnHeader);
    // A hidden header takes no space (headerHeight_ 0), but its window is kept at least 1 px tall.
    headerHeight_ = shown ? TextHeight() + 4 : 0;
    SetWindowPos(header_, nullptr, 0, 0, ClientRect(window_).Width(), std::max(headerHeight_, 1), kSwpNoZOrder);
    UpdateScrollBar();
  }

  void Changed() {
    UpdateScrollBar();
    InvalidateRect(window_, nullptr, true);
  }

  void UpdateScrollBar() {
    ScrollInfo info;
    info.mask = kSifRange | kSifPage | kSifPos;
    info.max = std::max(0, static_cast<int>(rows_.size()) - 1);
    info.page = static_cast<unsigned>(PerPage());
    // top_ is clamped here too, so a shrinking list scrolls back to keep the last page full. For
    // example, 30 rows with 10 per page and top 20, after 5 deletions, give top 15.
    top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(rows_.size()) - PerPage()));
    info.pos = top_;
    SetScrollInfo(window_, kSbVert, info, true);
  }

  std::intptr_t InsertColumn(int index, const ListViewColumn* column) {
    if (!column) return -1;
    // Any out-of-range index becomes a prepend or an append, and the actual position is returned.
    index = std::clamp(index, 0, static_cast<int>(columns_.size()));
    Column added;
    if (column->mask & kLvcfText) added.text = column->text ? column->text : "";
    if (column->mask & kLvcfWidth) added.width = std::max(0, column->width);
    if (column->mask & kLvcfFormat) added.format = column->format;
    columns_.insert(columns_.begin() + index, added);
    // Rows that hold a text at or past this position get a blank inserted, so their later texts
    // move right with their columns.
    for (Row& row : rows_) {
      if (static_cast<int>(row.texts.size()) > index) row.texts.insert(row.texts.begin() + index, std::string());
    }
    HeaderItem item;
    item.mask = kHdiWidth | kHdiText | kHdiFormat;
    item.width = added.width;
    item.text = added.text.data();
    item.format = added.format;
    // The header gets a matching item at the same index, so header items and columns_ stay
    // aligned.
    SendToWindow(header_, kHdmInsertItem, static_cast<std::uintptr_t>(index), reinterpret_cast<std::intptr_t>(&item));
    InvalidateRect(window_, nullptr, true);
    return index;
  }

  std::intptr_t DeleteColumn(int index) {
    if (!ValidColumn(index)) return 0;
    columns_.erase(columns_.begin() + index);
    for (Row& row : rows_) {
      // Texts are dropped only from rows that hold that column.
      if (static_cast<int>(row.texts.size()) > index) row.texts.erase(row.texts.begin() + index);
    }
    SendToWindow(header_, kHdmDeleteItem, static_cast<std::uintptr_t>(index));
    InvalidateRect(window_, nullptr, true);
    return 1;
  }

  std::intptr_t GetColumn(int index, ListViewColumn* column) {
    if (!column || !ValidColumn(index)) return 0;
    const Column& source = columns_[static_cast<std::size_t>(index)];
    if (column->mask & kLvcfWidth) column->width = source.width;
    if (column->mask & kLvcfFormat) column->format = source.format;
    if (column->mask & kLvcfText) CopyText(source.text, column->text, column->textMax);
    return 1;
  }

  std::intptr_t SetColumn(int index, const ListViewColumn* column) {
    if (!column || !ValidColumn(index)) return 0;
    Column& target = columns_[static_cast<std::size_t>(index)];
    if (column->mask & kLvcfText) target.text = column->text ? column->text : "";
    if (column->mask & kLvcfFormat) target.format = column->format;
    // A width change goes through SetColumnWidth, which syncs the header itself. Otherwise the
    // header is synced here.
    if (column->mask & kLvcfWidth) return SetColumnWidth(index, column->width);
    SyncHeader(index);
    return 1;
  }

  std::intptr_t SetColumnWidth(int index, int width) {
    if (!ValidColumn(index)) return 0;
    // The last column takes the width left over after the earlier columns, and never less than 0.
    // For example, a 400 px client with columns of 150 and 100 gives 150.
    if (width == kAutoSizeUseHeader && index == static_cast<int>(columns_.size()) - 1) {
      int used = 0;
      for (int i = 0; i < index; ++i) used += columns_[static_cast<std::size_t>(i)].width;
      width = std::max(ClientRect(window_).Width() - used, 0);
    } else if (width < 0) {
      DeviceContext dc = GetDC(window_);
      SelectObject(dc, ControlFont(window_));
      width = TextExtent(dc, columns_[static_cast<std::size_t>(index)].text).cx + 12;
      for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        width = std::max(width, TextExtent(dc, Cell(row, index)).cx + 12);
      }
      ReleaseDC(window_, dc);
    }
    columns_[static_cast<std::size_t>(index)].width = width;
    SyncHeader(index);
    InvalidateRect(window_, nullptr, true);
    return 1;
  }

  void SyncHeader(int index) {
    const Column& column = columns_[static_cast<std::size_t>(index)];
    std::string text = column.text;
    HeaderItem item;
    item.mask = kHdiWidth | kHdiText | kHdiFormat;
    item.width = column.width;
    item.text = text.data();
    item.format = column.format;
    // The header item at the same index is given the column's current width, text and format.
    SendToWindow(header_, kHdmSetItem, static_cast<std::uintptr_t>(index), reinterpret_cast<std::intptr_t>(&item));
  }

  std::intptr_t InsertItem(const ListViewItem* item) {
    if (!item) return -1;
    // Out-of-range item indices are clamped, so insertion always succeeds, and the actual index is
    // returned.
    const int index = std::clamp(item->item, 0, static_cast<int>(rows_.size()));
    Row row;
    // There is always at least one text slot, so the item text has a place even when there are no
    // columns.
    row.texts.resize(std::max<std::size_t>(columns_.size(), 1));
    if ((item->mask & kLvifText) && item->text) row.texts[0] = item->text;
    if (item->mask & kLvifParam) row.lparam = item->lparam;
    rows_.insert(rows_.begin() + index, row);
    // State is applied after the row is in place, so the state notifications carry the new row's
    // index.
    if (item->mask & kLvifState) SetState(index, item->state, item->stateMask);
    Changed();
    return index;
  }

  std::intptr_t SetItem(const ListViewItem* item) {
    if (!item || !ValidRow(item->item) || item->subItem < 0) return 0;
    Row& row = rows_[static_cast<std::size_t>(item->item)];
    if (item->mask & kLvifText) {
      // Setting a sub-item beyond the row's texts grows the texts to reach it.
      if (static_cast<int>(row.texts.size()) <= item->subItem)
        row.texts.resize(static_cast<std::size_t>(item->subItem) + 1);
      row.texts[static_cast<std::size_t>(item->subItem)] = item->text ? item->text : "";
    }
    if (item->mask & kLvifParam) row.lparam = item->lparam;
    if (item->mask & kLvifState) SetState(item->item, item->state, item->stateMask);
    const Rect rect = RowRect(item->item);
    InvalidateRect(window_, &rect, true);
    return 1;
  }

  std::intptr_t GetItem(ListViewItem* item) {
    if (!item || !ValidRow(item->item)) return 0;
    const Row& row = rows_[static_cast<std::size_t>(item->item)];
    if (item->mask & kLvifText) CopyText(Cell(item->item, item->subItem), item->text, item->textMax);
    if (item->mask & kLvifParam) item->lparam = row.lparam;
    if (item->mask & kLvifState) item->state = row.state & item->stateMask;
    return 1;
  }

  // Changes a row's state bits with the changing/changed notifications; a
  // single-selection list drops the other selection, one row has the focus.
  bool SetState(int index, std::uint32_t state, std::uint32_t mask) {
    // SetState returns false for an invalid row and for a change the parent refuses. Other rows
    // are cleared before the target changes, so the parent sees their changes first.
    if (!ValidRow(index)) return false;
    if ((mask & kLvisSelected) && (state & kLvisSelected) && SingleSelection()) {
      for (int other = 0; other < static_cast<int>(rows_.size()); ++other) {
        if (other != index) ChangeState(other, 0, kLvisSelected);
      }
    }
    if ((mask & kLvisFocused) && (state & kLvisFocused)) {
      for (int other = 0; other < static_cast<int>(rows_.size()); ++other) {
        if (other != index) ChangeState(other, 0, kLvisFocused);
      }
    }
    return ChangeState(index, state, mask);
  }

  bool ChangeState(int index, std::uint32_t state, std::uint32_t mask) {
    const std::uint32_t old = rows_[static_cast<std::size_t>(index)].state;
    // lparam is read before the parent is asked, so both notifications carry the same value.
    const std::intptr_t lparam = rows_[static_cast<std::size_t>(index)].lparam;
    const std::uint32_t next = (old & ~mask) | (state & mask);
    // A change that leaves the bits as they were succeeds with no notification.
    if (next == old) return true;
    ListViewNotify notify;
    notify.item = index;
    notify.newState = next;
    notify.oldState = old;
    notify.changed = kLvifState;
    notify.lparam = lparam;
    // A nonzero answer to kLvnItemChanging refuses the change.
    if (NotifyParent(window_, notify.header, kLvnItemChanging)) return false;
    // The parent may have changed the rows while it was asked.
    if (!ValidRow(index)) return false;
    rows_[static_cast<std::size_t>(index)].state = next;
    const Rect rect = RowRect(index);
    InvalidateRect(window_, &rect, true);
    ListViewNotify changed;
    changed.item = index;
    changed.newState = next;
    changed.oldState = old;
    changed.changed = kLvifState;
    changed.lparam = lparam;
    NotifyParent(window_, changed.header, kLvnItemChanged);
    return true;
  }

  std::intptr_t NextItem(int start, std::uint32_t flags) {
    // A start of -1 begins at row 0. The flags add requirements, so with neither flag the next row
    // is returned. For example, start 3 with kLvniSelected returns the first selected row after 3.
    for (int row = std::max(start + 1, 0); row < static_cast<int>(rows_.size()); ++row) {
      const std::uint32_t state = rows_[static_cast<std::size_t>(row)].state;
      if ((flags & kLvniSelected) && !(state & kLvisSelected)) continue;
      if ((flags & kLvniFocused) && !(state & kLvisFocused)) continue;
      return row;
    }
    return -1;
  }

  int ColumnsWidth() const {
    int width = 0;
    for (const Column& column : columns_) width += column.width;
    return width;
  }

  Rect RowRect(int row) const {
    // Rows sit below the header, offset by top_. Their width is the sum of the column widths, not
    // the client width.
    const int top = headerHeight_ + (row - top_) * rowHeight_;
    return {0, top, ColumnsWidth(), top + rowHeight_};
  }

  Rect CellRect(int row, int column) const {
    int left = 0;
    for (int i = 0; i < column; ++i) left += columns_[static_cast<std::size_t>(i)].width;
    const Rect bounds = RowRect(row);
    // An invalid column gives a rectangle of width 0 that starts after the earlier columns.
    const int width = ValidColumn(column) ? columns_[static_cast<std::size_t>(column)].width : 0;
    return {left, bounds.top, left + width, bounds.bottom};
  }

  void HitTest(ListViewHitTest& test) const {
    test.item = -1;
    test.subItem = 0;
    // Points inside the header area hit no item and are flagged kLvhtAbove.
    if (test.point.y < headerHeight_) {
      test.flags = kLvhtAbove;
      return;
    }
    const int row = top_ + (test.point.y - headerHeight_) / std::max(rowHeight_, 1);
    int left = 0;
    int column = -1;
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      const int width = columns_[static_cast<std::size_t>(i)].width;
      // The column is found by walking the widths from the left. A point past the last column
      // leaves it at -1.
      if (test.point.x >= left && test.point.x < left + width) column = i;
      left += width;
    }
    // A missing row is reported before a missing column, so a point below the rows is kLvhtBelow
    // even beside the columns.
    if (!ValidRow(row)) {
      test.flags = kLvhtBelow | kLvhtNowhere;
      return;
    }
    if (column < 0) {
      test.flags = kLvhtNowhere;
      return;
    }
    test.item = row;
    test.subItem = column;
    test.flags = kLvhtOnItemLabel;
  }

  void SetTop(int top) {
    top = std::clamp(top, 0, std::max(0, static_cast<int>(rows_.size()) - PerPage()));
    if (top == top_) return;
    top_ = top;
    SetScrollPos(window_, kSbVert, top_, true);
    InvalidateRect(window_, nullptr, true);
  }

  void EnsureVisible(int row) {
    if (!ValidRow(row)) return;
    if (row < top_) SetTop(row);
    if (row >= top_ + PerPage()) SetTop(row - PerPage() + 1);
  }

  void Scroll(std::uint16_t request, std::uint16_t position) {
    if (const auto top = ScrolledTop(request, position, top_, PerPage(), static_cast<int>(rows_.size()))) SetTop(*top);
  }

  void SendActivate(std::uint32_t code, const Click& click) {
    ItemActivateNotify notify;
    notify.item = click.item;
    notify.subItem = click.subItem;
    notify.action = click.point;
    // The notification carries the hit row, the sub-item and the point.
    NotifyParent(window_, notify.header, code);
  }

  std::intptr_t MouseDown(const Message& message) {
    SetFocus(window_);
    ListViewHitTest test;
    test.point = {LowSigned(message.lparam), HighSigned(message.lparam)};
    HitTest(test);
    Click click{test.item, test.subItem, test.point};
    if (test.item >= 0) {
      // A click on a row selects and focuses it. In a single-selection list, a click on empty
      // space clears every selection. In a multi-selection list, a click on empty space leaves
      // selections as they are.
      SetState(test.item, kLvisSelected | kLvisFocused, kLvisSelected | kLvisFocused);
    } else if (SingleSelection()) {
      for (int row = 0; row < static_cast<int>(rows_.size()); ++row) ChangeState(row, 0, kLvisSelected);
    }
    if (message.id == kMsgRButtonDown) {
      SendActivate(kNmRightClick, click);
    } else if (message.id == kMsgLButtonDoubleClick) {
      SendActivate(kNmDoubleClick, click);
    } else {
      // A plain left click is only recorded here, and kMsgLButtonUp sends kNmClick for it.
      click_ = click;
      pendingClick_ = true;
    }
    return 0;
  }

  void KeyDown(std::uint32_t key) {
    ListViewKeyDown notify;
    notify.key = static_cast<std::uint16_t>(key);
    // kLvnKeyDown goes to the parent for every key, even when the list is empty or the key is not
    // handled.
    NotifyParent(window_, notify.header, kLvnKeyDown);
    if (rows_.empty()) return;
    // The focused row is the first row with the focus bit, or -1 if there is none.
    const int focus = static_cast<int>(NextItem(-1, kLvniFocused));
    const int last = static_cast<int>(rows_.size()) - 1;
    int target = -1;
    switch (key) {
      case kVkDown:
        target = focus < 0 ? 0 : std::min(focus + 1, last);
        break;
      case kVkUp:
        target = focus < 0 ? 0 : std::max(focus - 1, 0);
        break;
      case kVkHome:
        target = 0;
        break;
      case kVkEnd:
        target = last;
        break;
      case kVkNext:
        // Paging moves one row less than a page from the focus. For example, focus 2 with 10 per
        // page gives 11, limited to the last row.
        target = std::min(std::max(focus, 0) + PerPage() - 1, last);
        break;
      case kVkPrior:
        target = std::max(std::max(focus, 0) - PerPage() + 1, 0);
        break;
      default:
        return;
    }
    // The target is selected and focused, and then scrolled into view. Other selections are
    // dropped only in single-selection lists.
    SetState(target, kLvisSelected | kLvisFocused, kLvisSelected | kLvisFocused);
    EnsureVisible(target);
  }

  // The header's notifications: the list view keeps its column widths in
  // step and passes them on to its parent, whose answer refuses a change.
  std::intptr_t HeaderNotification(const Message& message) {
    auto* notify = reinterpret_cast<HeaderNotify*>(message.lparam);
    // Only notifications from this list's own header are handled. Others return 0.
    if (!notify || notify->header.from != header_) return 0;
    // The parent's answer is returned unchanged.
    const std::intptr_t answer = SendToWindow(Parent(window_), kMsgNotify, message.wparam, message.lparam);
    if (notify->header.code == kHdnItemChangedA && ValidColumn(notify->item) && notify->headerItem &&
        (notify->headerItem->mask & kHdiWidth)) {
      // The header's new width is copied into columns_, so later cell layout follows a dragged
      // divider.
      columns_[static_cast<std::size_t>(notify->item)].width = notify->headerItem->width;
      InvalidateRect(window_, nullptr, true);
    }
    return answer;
  }

  void Paint() {
    Painting painting(window_);
    const DeviceContext dc = painting.dc;
    if (!dc) return;
    const Rect client = ClientRect(window_);
    const bool enabled = IsWindowEnabled(window_);
    SelectObject(dc, ControlFont(window_));
    FillColour(dc, client, enabled ? SystemColour(kColorWindow) : SystemColour(kColorBtnFace));
    // Clipping to the area below the header keeps rows from being painted over it.
    IntersectClipRect(dc, 0, headerHeight_, client.right, client.bottom);
    for (int row = top_; row < static_cast<int>(rows_.size()); ++row) {
      const Rect bounds = RowRect(row);
      if (bounds.top >= client.bottom) break;
      const Row& data = rows_[static_cast<std::size_t>(row)];
      if (OwnerDraw()) {
        DrawItem item;
        item.controlType = kOdtListView;
        item.controlId = static_cast<std::uint32_t>(ControlId(window_));
        item.itemId = static_cast<std::uint32_t>(row);
        item.itemAction = kOdaDrawEntire;
        // Focus is reported only when the row has the focus bit and the list has the keyboard
        // focus.
        item.itemState = ((data.state & kLvisSelected) ? kOdsSelected : 0u) |
                         ((data.state & kLvisFocused) && focused_ ? kOdsFocus : 0u) | (enabled ? 0u : kOdsDisabled);
        item.item = window_;
        item.dc = dc;
        item.rect = bounds;
        item.itemData = static_cast<std::uintptr_t>(data.lparam);
        // The DC is saved and restored around the parent's drawing, so anything the parent changes
        // does not carry over to later rows.
        const int saved = SaveDC(dc);
        SendToWindow(Parent(window_), kMsgDrawItem, item.controlId, reinterpret_cast<std::intptr_t>(&item));
        RestoreDC(dc, saved);
        continue;
      }
      PaintRow(dc, row, bounds, enabled);
    }
  }

  void PaintRow(DeviceContext dc, int row, const Rect& bounds, bool enabled) {
    const Row& data = rows_[static_cast<std::size_t>(row)];
    const bool selected = (data.state & kLvisSelected) != 0;
    // A selection is shown only while the list has the focus or kLvsShowSelAlways is set. Without
    // the focus it is filled with the button-face colour.
    const bool shown = selected && (focused_ || (Style(window_) & kLvsShowSelAlways));
    const bool fullRow = (extended_ & kLvsExFullRowSelect) != 0;
    SetBkMode(dc, kTransparent);
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
      Rect cell = CellRect(row, column);
      // Only the first column is highlighted unless kLvsExFullRowSelect is set.
      const bool highlighted = shown && (column == 0 || fullRow);
      if (highlighted) {
        FillColour(dc, cell, focused_ ? SystemColour(kColorHighlight) : SystemColour(kColorBtnFace));
      }
      SetTextColor(dc, !enabled                  ? SystemColour(kColorGrayText)
                       : highlighted && focused_ ? SystemColour(kColorHighlightText)
                                                 : SystemColour(kColorWindowText));
      Rect text = cell.Inflate(-4, 0);
      std::uint32_t format = kDtSingleLine | kDtVCenter | kDtNoPrefix;
      // The alignment is read from the low two bits of the column format, and left alignment is
      // the default.
      const int alignment = columns_[static_cast<std::size_t>(column)].format & 3;
      if (alignment == kLvcfmtCenter) format |= kDtCenter;
      if (alignment == kLvcfmtRight) format |= kDtRight;
      DrawTextIn(dc, Cell(row, column), text, format);
      // Grid lines are 1 px strips along each cell's right and bottom edges.
      if (extended_ & kLvsExGridLines) {
        FillColour(dc, {cell.right - 1, cell.top, cell.right, cell.bottom}, Rgb(192, 192, 192));
        FillColour(dc, {cell.left, cell.bottom - 1, cell.right, cell.bottom}, Rgb(192, 192, 192));
      }
    }
    if ((data.state & kLvisFocused) && focused_) DrawFocusRect(dc, bounds);
  }

  Window window_;
  FontHolder font_;
  Window header_ = nullptr;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  int top_ = 0;
  // 17 is the row height and header height used until Create and Layout measure the font.
  int rowHeight_ = 17;
  int headerHeight_ = 17;
  std::uint32_t extended_ = 0;
  bool focused_ = false;
  // pendingClick_ is set by a left button-down and cleared by the button-up that sends kNmClick.
  bool pendingClick_ = false;
  Click click_;
};

}  // namespace

// The window class has the double-click style, which matches the handling of
// kMsgLButtonDoubleClick in MouseDown.
WindowClass ListViewClass() {
  WindowClass windowClass;
  windowClass.name = kListViewClass;
  windowClass.classStyle = kCsDoubleClicks;
  windowClass.makeProcedure = ProcedureOf<ListView>();
  return windowClass;
}

}  // namespace platform::posix
