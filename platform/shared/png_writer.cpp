// PNG files of pictures, written here on both backends: 8-bit RGB rows,
// each with the "Sub" filter, compressed with deflate's fixed Huffman codes
// and a small LZ77 matcher (window captures are mostly runs of one colour).

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/driver.h"

namespace platform::driver {
namespace {

// Packs bit fields into out_. Between calls, fewer than 8 bits wait in bits_, so Flush must follow
// the last Put or those bits never reach out_.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // Bits least significant first, as deflate packs its fields.
  void Put(std::uint32_t value, int count) {
    // filled_ is below 8 here and no caller passes more than 13 bits, so the shifted value stays
    // within 20 of the 32 bits.
    bits_ |= value << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      filled_ -= 8;
    }
  }
  // A Huffman code, most significant bit first.
  void PutCode(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    // Reverses the bit order so that Put's least-significant-first packing emits the code's top
    // bit first: code 0x71 of length 8 (01110001) goes in as 10001110.
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Put(reversed, length);
  }
  void Flush() {
    // The last partial byte is padded with zero bits above the data.
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ = 0;
    filled_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t bits_ = 0;
  int filled_ = 0;
};

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Deflate's fixed Huffman codes: symbols 0–143 take 8 bits counted from 0x30, 144–255 take 9 bits
// from 0x190, 256–279 take 7 bits from 0, and 280 onward take 8 bits from 0xC0. Literal 65 becomes
// 0x71 in 8 bits, and end-of-block 256 becomes seven zero bits.
void PutLiteralOrLength(BitWriter& writer, int symbol) {
  if (symbol < 144) {
    writer.PutCode(0x30 + static_cast<std::uint32_t>(symbol), 8);
  } else if (symbol < 256) {
    writer.PutCode(0x190 + static_cast<std::uint32_t>(symbol - 144), 9);
  } else if (symbol < 280) {
    writer.PutCode(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    writer.PutCode(0xC0 + static_cast<std::uint32_t>(symbol - 280), 8);
  }
}

void PutMatch(BitWriter& writer, int length, int distance) {
  // Scans down from the largest base to the first one not above the length. Length 12 stops at
  // index 8 (base 11), so it sends symbol 265 and one extra bit of value 1.
  int code = 28;
  while (kLengthBase[static_cast<std::size_t>(code)] > length) --code;
  PutLiteralOrLength(writer, 257 + code);
  writer.Put(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(code)]),
             kLengthExtra[static_cast<std::size_t>(code)]);
  // Distance 3, one RGB pixel back, stops at code 2 with no extra bits; distance 5 stops at code 4
  // and sends one extra bit of 0. Distance codes of the fixed table are plain 5-bit codes.
  int distanceCode = 29;
  while (kDistanceBase[static_cast<std::size_t>(distanceCode)] > distance) --distanceCode;
  writer.PutCode(static_cast<std::uint32_t>(distanceCode), 5);
  writer.Put(static_cast<std::uint32_t>(distance - kDistanceBase[static_cast<std::size_t>(distanceCode)]),
             kDistanceExtra[static_cast<std::size_t>(distanceCode)]);
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  // a and b are reduced modulo 65521 after each byte, so neither passes 65520 and the sums cannot
  // overflow.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& data) {
  constexpr int kWindow = 32768;
  constexpr int kHashBits = 15;
  // The zlib header: 0x78 names deflate with a 32K window, and 0x7801 is a multiple of 31, as the
  // header check requires.
  std::vector<std::uint8_t> out{0x78, 0x01};
  BitWriter writer(out);
  writer.Put(1, 1);  // the last block
  writer.Put(1, 2);  // fixed Huffman codes
  // For each 15-bit hash of three bytes, head holds the latest position seen with that hash. Only
  // that one candidate is tried; there is no chain of older ones.
  std::vector<int> head(1u << kHashBits, -1);
  auto hash = [&](std::size_t at) {
    return ((static_cast<std::uint32_t>(data[at]) << 10) ^ (static_cast<std::uint32_t>(data[at + 1]) << 5) ^
            data[at + 2]) &
           ((1u << kHashBits) - 1);
  };
  std::size_t at = 0;
  while (at < data.size()) {
    int bestLength = 0;
    int bestDistance = 0;
    // When fewer than three bytes are left, they cannot be hashed or matched and go out as
    // literals.
    if (at + 3 <= data.size()) {
      const std::uint32_t key = hash(at);
      const int candidate = head[key];
      // Deflate distances reach 32768 at most, so older candidates are ignored. A hash collision
      // between different bytes fails within the first three comparisons, and that match is
      // dropped.
      if (candidate >= 0 && static_cast<int>(at) - candidate <= kWindow) {
        int length = 0;
        // The candidate may overlap the current position, as deflate allows, so a run of one
        // colour matches at distance 3 for up to 258 bytes.
        while (length < 258 && at + static_cast<std::size_t>(length) < data.size() &&
               data[static_cast<std::size_t>(candidate) + static_cast<std::size_t>(length)] ==
                   data[at + static_cast<std::size_t>(length)]) {
          ++length;
        }
        if (length >= 3) {
          bestLength = length;
          bestDistance = static_cast<int>(at) - candidate;
        }
      }
      // This is recorded after the lookup, so the candidate is always an earlier occurrence, never
      // this position itself.
      head[key] = static_cast<int>(at);
    }
    if (bestLength >= 3) {
      PutMatch(writer, bestLength, bestDistance);
      // Positions inside the match are hashed too, so later data can refer back into it.
      for (int k = 1; k < bestLength; ++k) {
        const std::size_t inner = at + static_cast<std::size_t>(k);
        if (inner + 3 <= data.size()) head[hash(inner)] = static_cast<int>(inner);
      }
      at += static_cast<std::size_t>(bestLength);
    } else {
      PutLiteralOrLength(writer, data[at]);
      ++at;
    }
  }
  // Symbol 256 ends the block; the flush then byte-aligns the output before the big-endian
  // Adler-32 trailer.
  PutLiteralOrLength(writer, 256);
  writer.Flush();
  const std::uint32_t adler = Adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the reflected
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& file, const char type[4], const std::vector<std::uint8_t>& data) {
  PutBigEndian(file, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the chunk type and data but not the length. It starts from 0xFFFFFFFF and is
  // inverted once at the end.
  const std::size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  PutBigEndian(file, Crc32(file.data() + start, file.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

bool WritePng(const Picture& picture, const std::string& path) {
  // Pixels are read as width times height 32-bit values row by row, with red in bits 16–23, green
  // in 8–15 and blue in 0–7. An empty size or a shorter buffer gives false before anything is
  // written.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    return false;
  }
  std::vector<std::uint8_t> rows;
  // Each row is one filter byte plus three bytes per pixel.
  rows.reserve(static_cast<std::size_t>(picture.height) * (1 + 3 * static_cast<std::size_t>(picture.width)));
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(1);  // Sub: each byte less the one three to its left
    // left starts at zero, so the first pixel of a row is stored unchanged. Pixels
    // (10,20,30),(12,20,25) become 10,20,30,2,0,251, the last wrapping modulo 256, and a row of
    // one colour turns into zeros after its first pixel.
    std::array<std::uint8_t, 3> left{};
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      const std::array<std::uint8_t, 3> rgb{static_cast<std::uint8_t>(pixel >> 16),
                                            static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)};
      for (std::size_t c = 0; c < 3; ++c) rows.push_back(static_cast<std::uint8_t>(rgb[c] - left[c]));
      left = rgb;
    }
  }
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(picture.width));
  PutBigEndian(header, static_cast<std::uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, standard filters, no interlace
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", Zlib(rows));
  PutChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

}  // namespace platform::driver
