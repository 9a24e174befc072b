// The ways to talk to the controller: one command frame at a time on the
// command channel, and motion batches on the bulk channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/command_table.h"

namespace veltra::link {

inline constexpr std::size_t kBulkStagingSize = 10000;

// True when the command channel took the whole frame. False without a
// word while the channel is not connected; a short write takes the link
// down with "Error writing to device!" (and, when it was in use, leaves
// LostWhileOnline for the cycle). A payload longer than a frame can carry
// is refused before anything is written.
bool SendCommand(std::uint8_t code, std::span<const std::byte> payload = {});
// The same with a payload declared as a record, for the command it names.
template <CommandPayload T>
bool SendPayload(const T& payload) {
  return SendCommand(T::kCommand, EncodePayload(payload));
}

// A batch is assembled in the staging buffer and written in one piece.
void BulkBegin();
// False, with nothing added, when the batch would outgrow the staging buffer.
bool BulkAppend(std::span<const std::byte> bytes);
// True when the bulk channel took the whole batch. A refused batch takes
// the link down as a failed command does, without a message of its own.
bool BulkSend();

}  // namespace veltra::link
