// The .ico and .cur file formats: a directory of images, each a
// device-independent bitmap with an AND mask (or a PNG), and for cursors
// the hot spot. Both backends read the directory; Linux also decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::icon_file {

struct Entry {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  int hotspotX = 0;  // cursors only
  int hotspotY = 0;
  std::span<const std::byte> image;  // the DIB (header, colours, XOR, AND) or PNG bytes
  bool png = false;
};

// The directory of an .ico (cursor = false) or .cur file; empty when the
// bytes are not one.
std::vector<Entry> ReadDirectory(std::span<const std::byte> file, bool cursor);
// The entry closest to the wanted size (an exact size first, then the
// smallest larger one, then the largest), the most colours among equals.
std::optional<Entry> BestEntry(const std::vector<Entry>& entries, int width, int height);

// A DIB entry as 0xAARRGGBB pixels, top row first (not premultiplied).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};
std::optional<Pixels> DecodeDib(const Entry& entry);

}  // namespace platform::icon_file
