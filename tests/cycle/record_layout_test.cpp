// The records whose offsets no other test pins against the controller's
// numbers: the motion record, the payloads of the threading and tapping
// starts, and the debug record.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "cycle/motion_commands.h"
#include "link/command_table.h"
#include "link/wire.h"

namespace veltra::cycle {
namespace {

// Reads a T at a byte offset of an encoded record through wire::Get, so each check pins the offset
// the controller expects, not a struct member.
template <typename T, std::size_t N>
T At(const std::array<std::byte, N>& bytes, std::size_t offset) {
  return wire::Get<T>(bytes, offset);
}

TEST(RecordLayout, TheMotionRecordsFieldsSitAtTheirOffsets) {
  MotionRecord record;
  record.Position = {1.5, -2.5, 3.5, -4.5, 5.5, -6.5};
  record.Line = 4711;
  record.Marker = 0x23;
  record.LaserPower = 200;
  const auto bytes = wire::Encode(record);
  EXPECT_EQ(bytes.size(), 54u);
  EXPECT_EQ(At<double>(bytes, 0), 1.5);
  EXPECT_EQ(At<double>(bytes, 40), -6.5);
  EXPECT_EQ(At<std::int32_t>(bytes, 48), 4711);
  EXPECT_EQ(At<std::uint8_t>(bytes, 52), 0x23);
  EXPECT_EQ(At<std::uint8_t>(bytes, 53), 200);
  EXPECT_EQ(wire::Decode<MotionRecord>(bytes), record);
}

// Threading packs three doubles at 0, 8 and 16, its mode byte at 24 and an int32 at 25, 29 bytes;
// the tap start packs a double, an int32 at 8 and bytes at 12 and 13, 14 bytes.
TEST(RecordLayout, TheSynchronisedStartsFieldsSitAtTheirOffsets) {
  const auto threading = wire::Encode(ThreadingStart{100.0, -200.0, 300.0, ThreadingStart::kModeBlended, -7});
  EXPECT_EQ(threading.size(), 29u);
  EXPECT_EQ(At<double>(threading, 8), -200.0);
  EXPECT_EQ(At<double>(threading, 16), 300.0);
  EXPECT_EQ(At<std::uint8_t>(threading, 24), 11);
  EXPECT_EQ(At<std::int32_t>(threading, 25), -7);

  const auto tap = wire::Encode(RigidTapStart{-1.25, 5000, 3, 1});
  EXPECT_EQ(tap.size(), 14u);
  EXPECT_EQ(At<double>(tap, 0), -1.25);
  EXPECT_EQ(At<std::int32_t>(tap, 8), 5000);
  EXPECT_EQ(At<std::uint8_t>(tap, 12), 3);
  EXPECT_EQ(At<std::uint8_t>(tap, 13), 1);
}

// The double follows a 4-byte int32 at offset 4, not 8, so the record is 4 + 8 + 4 = 16 bytes with
// no padding.
TEST(RecordLayout, TheDebugRecordsRealIsUnaligned) {
  const auto bytes = wire::Encode(link::DebugRecord{-5, 2.25, 77});
  EXPECT_EQ(bytes.size(), 16u);
  EXPECT_EQ(At<std::int32_t>(bytes, 0), -5);
  EXPECT_EQ(At<double>(bytes, 4), 2.25);
  EXPECT_EQ(At<std::int32_t>(bytes, 12), 77);
}

}  // namespace
}  // namespace veltra::cycle
