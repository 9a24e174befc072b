// The fuzzer's bytes read as the decisions of a harness: each read takes
// the next bytes, and an input that has run out reads as zeros, so every
// input is a complete, repeatable run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace veltra::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(reinterpret_cast<const std::byte*>(data), size) {}

  bool Empty() const { return at_ >= bytes_.size(); }

  template <typename T>
  T Value() {
    T value{};
    const std::size_t count = std::min(sizeof value, bytes_.size() - at_);
    std::memcpy(&value, bytes_.data() + at_, count);
    at_ += count;
    return value;
  }
  std::uint8_t Byte() { return Value<std::uint8_t>(); }
  bool Flag() { return (Byte() & 1) != 0; }
  // 0 .. count-1; 0 when count is 0.
  std::size_t Below(std::size_t count) { return count == 0 ? 0 : Value<std::uint16_t>() % count; }

  // The next bytes, at most that many (fewer where the input ends).
  std::span<const std::byte> Take(std::size_t most) {
    const std::size_t count = std::min(most, bytes_.size() - at_);
    const std::span<const std::byte> taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  std::span<const std::byte> Rest() { return Take(bytes_.size() - at_); }

 private:
  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
};

}  // namespace veltra::fuzz
