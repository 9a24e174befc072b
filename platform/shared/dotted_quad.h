// IPv4 addresses in dotted-decimal form, read and written the same way by
// both backends: exactly four decimal parts of 0 to 255, no sign, no leading
// zero, nothing else (what inet_pton accepts), so that a name like "010.1.1.1"
// or "1.2.3" is left to name resolution rather than read as an address.
// Windows XP offers no inet_pton or inet_ntop, hence our own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Ipv4Bytes = std::array<std::uint8_t, 4>;  // in network order

inline bool ParseDottedQuad(std::string_view text, Ipv4Bytes& address) {
  Ipv4Bytes parsed{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < parsed.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    parsed[part] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return false;
  address = parsed;
  return true;
}

inline std::string FormatDottedQuad(const Ipv4Bytes& address) {
  std::string text;
  for (std::size_t part = 0; part < address.size(); ++part) {
    if (part > 0) text += '.';
    text += std::to_string(address[part]);
  }
  return text;
}

}  // namespace platform
