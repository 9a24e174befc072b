/*
 * Reads an .ico or .cur directory into entries whose image spans point into the caller's bytes,
 * picks the entry that best fits a wanted size, and decodes an uncompressed DIB entry into ARGB
 * pixels. ReadDirectory runs first, BestEntry chooses among its entries, and DecodeDib takes one
 * entry. Because entries only view the file, the file's bytes must outlive them.
 */
#include "icon_file.h"

#include <algorithm>
#include <cstring>

namespace platform::icon_file {
namespace {

// Assembles size bytes little-endian, lowest first: bytes 0x10 0x27 give 0x2710. Callers keep at +
// size within the span.
std::uint32_t Read(std::span<const std::byte> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<Entry> ReadDirectory(std::span<const std::byte> file, bool cursor) {
  std::vector<Entry> entries;
  // The 6-byte header must hold a zero word, then type 1 for icons or 2 for cursors, then the
  // entry count; any mismatch gives an empty directory.
  if (file.size() < 6 || Read(file, 0, 2) != 0 || Read(file, 2, 2) != (cursor ? 2u : 1u)) return entries;
  const std::uint32_t count = Read(file, 4, 2);
  // Each entry takes 16 bytes after the header, so 3 entries need at least 54 bytes; a shorter
  // file yields no entries at all.
  if (file.size() < 6 + 16 * static_cast<std::size_t>(count)) return entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
    Entry entry;
    // One byte cannot hold 256, so a stored 0 is read as 256.
    entry.width = Read(file, at, 1) == 0 ? 256 : static_cast<int>(Read(file, at, 1));
    entry.height = Read(file, at + 1, 1) == 0 ? 256 : static_cast<int>(Read(file, at + 1, 1));
    if (cursor) {
      entry.hotspotX = static_cast<int>(Read(file, at + 4, 2));
      entry.hotspotY = static_cast<int>(Read(file, at + 6, 2));
    } else {
      entry.bitCount = static_cast<int>(Read(file, at + 6, 2));
    }
    const std::uint32_t size = Read(file, at + 8, 4);
    const std::uint32_t offset = Read(file, at + 12, 4);
    // A bad entry is skipped, not fatal. Writing the test as size > file.size() - offset keeps
    // offset + size from overflowing, and the 8-byte minimum keeps the 4-byte signature comparison
    // within the image.
    if (offset > file.size() || size > file.size() - offset || size < 8) continue;
    entry.image = file.subspan(offset, size);
    static constexpr unsigned char kPng[4] = {0x89, 'P', 'N', 'G'};
    entry.png = std::memcmp(entry.image.data(), kPng, 4) == 0;
    // For a DIB, the bit count in its own header replaces the directory's value, so cursor entries
    // get one too.
    if (!entry.png && entry.image.size() >= 16) entry.bitCount = static_cast<int>(Read(entry.image, 14, 2));
    entries.push_back(entry);
  }
  return entries;
}

// Rank 0 is an exact size, 1 is at least as large both ways, 2 is anything else, and the lower
// rank wins. Within ranks 0 and 1 the narrower entry wins, within rank 2 the wider. Equal widths
// go to the higher bit count, and otherwise the first entry seen stays. Wanting 32x32 from 48 and
// 64 picks 48.
std::optional<Entry> BestEntry(const std::vector<Entry>& entries, int width, int height) {
  const Entry* best = nullptr;
  auto rank = [&](const Entry& e) {
    if (e.width == width && e.height == height) return 0;
    if (e.width >= width && e.height >= height) return 1;
    return 2;
  };
  for (const Entry& entry : entries) {
    if (!best) {
      best = &entry;
      continue;
    }
    const int a = rank(entry);
    const int b = rank(*best);
    if (a != b) {
      if (a < b) best = &entry;
      continue;
    }
    const bool closer = a == 2 ? entry.width > best->width : entry.width < best->width;
    if (closer || (entry.width == best->width && entry.bitCount > best->bitCount)) best = &entry;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Pixels> DecodeDib(const Entry& entry) {
  const std::span<const std::byte> dib = entry.image;
  if (entry.png || dib.size() < 40) return std::nullopt;
  const std::uint32_t headerSize = Read(dib, 0, 4);
  const auto width = static_cast<std::int32_t>(Read(dib, 4, 4));
  const auto doubledHeight = static_cast<std::int32_t>(Read(dib, 8, 4));
  const int bits = static_cast<int>(Read(dib, 14, 2));
  const std::uint32_t compression = Read(dib, 16, 4);
  if (headerSize < 40 || width <= 0 || width > 1024 || doubledHeight <= 0 || doubledHeight > 2048 || compression != 0 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
    return std::nullopt;
  }
  // The header height counts the XOR and AND bitmaps together, so 64 means 32 rows.
  const int height = doubledHeight / 2;
  std::uint32_t paletteSize = bits <= 8 ? Read(dib, 32, 4) : 0;
  // A palette count of 0 means all 2^bits colours, e.g. 256 at 8 bits.
  if (bits <= 8 && paletteSize == 0) paletteSize = 1u << bits;
  const std::size_t paletteAt = headerSize;
  const std::size_t xorAt = paletteAt + 4 * static_cast<std::size_t>(paletteSize);
  // Rows pad to 4 bytes: 10 pixels at 4 bits is 40 bits, rounded up to 8 bytes.
  const std::size_t xorStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t andAt = xorAt + xorStride * static_cast<std::size_t>(height);
  const std::size_t andStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  if (dib.size() < andAt) return std::nullopt;
  const bool hasMask = dib.size() >= andAt + andStride * static_cast<std::size_t>(height);
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  bool anyAlpha = false;
  for (int row = 0; row < height; ++row) {
    // Rows are stored bottom-up, so output row 0 reads the last stored row.
    const std::size_t source = xorAt + xorStride * static_cast<std::size_t>(height - 1 - row);
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb = 0;
      if (bits == 32) {
        argb = Read(dib, source + 4 * static_cast<std::size_t>(x), 4);
      } else if (bits == 24) {
        argb = 0xFF000000u | Read(dib, source + 3 * static_cast<std::size_t>(x), 3);
      } else {
        const std::size_t bitAt = static_cast<std::size_t>(x) * bits;
        const auto byte = static_cast<std::uint32_t>(dib[source + bitAt / 8]);
        // Indices pack from the high bit: at 4 bits, x = 1 shifts by 0 and takes the low nibble.
        // An index past the palette gives opaque black.
        const std::uint32_t index = (byte >> (8 - bits - bitAt % 8)) & ((1u << bits) - 1);
        argb = index < paletteSize ? 0xFF000000u | (Read(dib, paletteAt + 4 * index, 4) & 0xFFFFFF) : 0xFF000000u;
      }
      if (bits == 32 && (argb >> 24) != 0) anyAlpha = true;
      pixels.argb[static_cast<std::size_t>(row) * width + x] = argb;
    }
  }
  // A 32-bit image whose alpha is zero everywhere is treated as having no alpha: it is made opaque
  // and the mask then applies.
  if (bits == 32 && !anyAlpha) {
    for (std::uint32_t& argb : pixels.argb) argb |= 0xFF000000u;
  }
  // A set mask bit clears the pixel to fully transparent 0. An absent mask leaves the pixels as
  // decoded.
  if (hasMask && !(bits == 32 && anyAlpha)) {
    for (int row = 0; row < height; ++row) {
      const std::size_t source = andAt + andStride * static_cast<std::size_t>(height - 1 - row);
      for (int x = 0; x < width; ++x) {
        const auto byte = static_cast<std::uint32_t>(dib[source + static_cast<std::size_t>(x) / 8]);
        if ((byte >> (7 - x % 8)) & 1) pixels.argb[static_cast<std::size_t>(row) * width + x] = 0;
      }
    }
  }
  return pixels;
}

}  // namespace platform::icon_file
