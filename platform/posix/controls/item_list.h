// Linux only: the items of a list box or combo box (text and data), with
// the searches both offer.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

class ItemList {
 public:
  struct Item {
    std::string text;
    std::uintptr_t data = 0;
  };

  int Count() const { return static_cast<int>(items_.size()); }
  bool Valid(std::intptr_t index) const { return index >= 0 && index < Count(); }
  const Item& At(std::intptr_t index) const { return items_[static_cast<std::size_t>(index)]; }
  Item& At(std::intptr_t index) { return items_[static_cast<std::size_t>(index)]; }

  // Returns the index it took; `sorted` places it by text, case-insensitively.
  int Add(std::string_view text, bool sorted) {
    std::size_t at = items_.size();
    if (sorted) {
      at = 0;
      while (at < items_.size() && Compare(items_[at].text, text) <= 0) ++at;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{std::string(text), 0});
    return static_cast<int>(at);
  }
  // -1 appends; an index beyond the end is refused with -1.
  int Insert(std::intptr_t index, std::string_view text) {
    if (index < 0) index = Count();
    if (index > Count()) return -1;
    items_.insert(items_.begin() + index, Item{std::string(text), 0});
    return static_cast<int>(index);
  }
  bool Remove(std::intptr_t index) {
    if (!Valid(index)) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  void Clear() { items_.clear(); }

  // The first item after `after` (-1: from the start) whose text begins with
  // the prefix (or equals it), searching round to the start; -1 if none.
  int Find(std::intptr_t after, std::string_view text, bool exact) const {
    const int count = Count();
    for (int k = 0; k < count; ++k) {
      const int index = static_cast<int>((after + 1 + k) % count + count) % count;
      const std::string& item = items_[static_cast<std::size_t>(index)].text;
      if (exact ? Compare(item, text) == 0 : StartsWith(item, text)) return index;
    }
    return -1;
  }

 private:
  static int Compare(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const int x = std::tolower(static_cast<unsigned char>(a[i]));
      const int y = std::tolower(static_cast<unsigned char>(b[i]));
      if (x != y) return x - y;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
  }
  static bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Compare(text.substr(0, prefix.size()), prefix) == 0;
  }

  std::vector<Item> items_;
};

// Copies an item's text into a caller's buffer (the buffer is assumed large
// enough, as Windows assumes); returns the length.
inline std::intptr_t CopyItemText(const std::string& text, std::intptr_t buffer) {
  if (buffer) std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
  return static_cast<std::intptr_t>(text.size());
}

}  // namespace platform::posix
