// The substitute controller's boot loader: what it takes and answers, its
// faults, and the restarts into it and out of it.
#include "boot_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "cycle/status_record.h"
#include "link/command_table.h"
#include "link/commands.h"
#include "link/controller_socket.h"
#include "link/firmware_image.h"
#include "link/wire.h"
#include "loopback.h"
#include "platform/socket.h"
#include "substitute_image.h"

namespace veltra::emu {
namespace {

using ::testing::ElementsAre;
using veltra::testing::ControllerTest;
using veltra::testing::PumpFor;
using veltra::testing::PumpUntil;

// The payload of a substitute image that starts that version.
std::vector<std::uint8_t> SubstitutePayload(const std::string& version, std::size_t imageSize) {
  // Builds the substitute image for that version, then keeps all of it except the last
  // link::kFirmwareCrcSize bytes, converting each std::byte to a uint8_t so it can go straight
  // into a command payload.
  const std::vector<std::byte> image = firmware_image::MakeSubstituteImage(version, imageSize);
  std::vector<std::uint8_t> payload(image.size() - link::kFirmwareCrcSize);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = std::to_integer<std::uint8_t>(image[i]);
  return payload;
}

ReceivedCommand Chunk(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t k) {
  // The write payload starts with the chunk length k as two bytes, low byte first, then k bytes of
  // the image from offset from; k = 1024 gives 0x00 0x04. from + k must not pass the end of bytes.
  ReceivedCommand chunk{link::CMD_BOOT_WRITE, {static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8)}};
  chunk.payload.insert(chunk.payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(from + k));
  return chunk;
}

// The erase, finish and start commands carry no payload.
const ReceivedCommand kErase{link::CMD_BOOT_ERASE, {}};
const ReceivedCommand kFinish{link::CMD_BOOT_FINISH, {}};
const ReceivedCommand kStart{link::CMD_BOOT_START, {}};

class BootLoaderTest : public ::testing::Test {
 protected:
  // Every call goes to the one fixture loader with the one faults member, so the loader's state
  // and any fault not yet fired carry over from call to call.
  std::optional<std::uint8_t> Answer(const ReceivedCommand& command) { return Run(command).answer; }
  BootAction Run(const ReceivedCommand& command) { return loader.Execute(command, faults); }
  // Erase, then the payload in chunks of at most 1,024 bytes; the answers.
  std::vector<std::optional<std::uint8_t>> Upload(const std::vector<std::uint8_t>& payload) {
    // The answers hold the erase answer first, then one per chunk. Chunks are 1,024 bytes except
    // the last, which takes what remains; a payload of 2,100 bytes gives chunks of 1,024, 1,024
    // and 52.
    std::vector<std::optional<std::uint8_t>> answers{Answer(kErase)};
    for (std::size_t at = 0; at < payload.size(); at += 1024) {
      answers.push_back(Answer(Chunk(payload, at, std::min<std::size_t>(1024, payload.size() - at))));
    }
    return answers;
  }

  BootLoader loader;
  BootFaults faults;
};

TEST_F(BootLoaderTest, TakesAWholeImageAndStartsTheApplicationItNames) {
  const auto payload = SubstitutePayload("02.17", 2500);
  for (const auto& answer : Upload(payload)) EXPECT_EQ(answer, link::kBootAcknowledge);
  // The image is split into two full chunks and a third one, and lastChunk records the size of
  // that last chunk.
  EXPECT_EQ(loader.Stats().chunks, 3);
  EXPECT_EQ(loader.Stats().bytes, payload.size());
  EXPECT_EQ(loader.Stats().lastChunk, payload.size() - 2048);
  EXPECT_EQ(Answer(kFinish), link::kBootAcknowledge);
  EXPECT_EQ(loader.ApplicationVersion(), "02.17");
  const BootAction start = Run(kStart);
  EXPECT_EQ(start.answer, link::kBootAcknowledge);
  EXPECT_TRUE(start.startApplication);
}

// An image that does not hold together is refused at the finish, and a
// start without a good image stays in the boot loader.
TEST_F(BootLoaderTest, AnImageThatDoesNotHoldTogetherIsNeitherFinishedNorStarted) {
  auto payload = SubstitutePayload("02.17", 2500);
  // Flipping one bit in the third chunk leaves each write acknowledged (the answers are not
  // checked), so the refusal has to come from the check at the finish.
  payload[2000] ^= 0x01;
  Upload(payload);
  EXPECT_EQ(Answer(kFinish), kBootRefusal);
  EXPECT_EQ(loader.ApplicationVersion(), std::nullopt);
  const BootAction start = Run(kStart);
  EXPECT_EQ(start.answer, kBootRefusal);
  EXPECT_FALSE(start.startApplication);
}

TEST_F(BootLoaderTest, AChunkIsTakenOnlyWhenItIsWholeAndFitsTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    std::uint8_t answer;
  };
  // The length field 0x0400 says 1,024 and the buffer holds exactly that many bytes. tooLarge says
  // 1,025 and holds 1,025, so only the size limit can refuse it.
  std::vector<std::uint8_t> largest{0x00, 0x04};
  largest.resize(2 + 1024, 0xAB);
  std::vector<std::uint8_t> tooLarge{0x01, 0x04};
  tooLarge.resize(2 + 1025, 0xAB);
  const Case cases[] = {
      {"largest", largest, link::kBootAcknowledge},
      {"one byte", {0x01, 0x00, 0x42}, link::kBootAcknowledge},
      {"more than 1,024", tooLarge, kBootRefusal},
      {"empty", {0x00, 0x00}, kBootRefusal},
      {"shorter than said", {0x03, 0x00, 0x01, 0x02}, kBootRefusal},
      {"longer than said", {0x01, 0x00, 0x01, 0x02}, kBootRefusal},
      {"no length", {0x01}, kBootRefusal},
  };
  // Each case gets a fresh, erased loader with no faults, so one refused or accepted chunk cannot
  // change the next case's answer.
  for (const Case& c : cases) {
    BootLoader fresh;
    BootFaults none;
    fresh.Execute(kErase, none);
    EXPECT_EQ(fresh.Execute({link::CMD_BOOT_WRITE, c.payload}, none).answer, c.answer) << c.name;
  }
  // Nothing is written into a flash that was not erased.
  EXPECT_EQ(Answer({link::CMD_BOOT_WRITE, {0x01, 0x00, 0x42}}), kBootRefusal);
}

TEST_F(BootLoaderTest, EachFaultFiresOnceAtItsStep) {
  const auto payload = SubstitutePayload("01.09", 4000);
  // The refusal strikes the second write, the silence strikes the first finish and the close
  // strikes the first start; each fires once and is then cleared, as the last check shows.
  faults.refuse = BootStepFault{BootStep::Write, 2};
  faults.silent = BootStepFault{BootStep::Finish};
  faults.close = BootStepFault{BootStep::Start};
  EXPECT_EQ(Answer(kErase), link::kBootAcknowledge);
  EXPECT_EQ(Answer(Chunk(payload, 0, 1024)), link::kBootAcknowledge);
  // A refused chunk does not count, which is why the same chunk can be resent at 1024 and is
  // acknowledged the second time.
  EXPECT_EQ(Answer(Chunk(payload, 1024, 1024)), kBootRefusal);  // and not taken
  EXPECT_EQ(loader.Stats().chunks, 1);
  EXPECT_EQ(Answer(Chunk(payload, 1024, 1024)), link::kBootAcknowledge);
  EXPECT_EQ(Answer(Chunk(payload, 2048, 1024)), link::kBootAcknowledge);
  EXPECT_EQ(Answer(Chunk(payload, 3072, payload.size() - 3072)), link::kBootAcknowledge);
  // A silent step gives no answer at all, and repeating the finish is then acknowledged.
  EXPECT_EQ(Answer(kFinish), std::nullopt);
  EXPECT_EQ(Answer(kFinish), link::kBootAcknowledge);
  const BootAction closed = Run(kStart);
  EXPECT_EQ(closed.answer, std::nullopt);
  EXPECT_TRUE(closed.closeConnections);
  EXPECT_FALSE(closed.startApplication);
  EXPECT_TRUE(Run(kStart).startApplication);
  EXPECT_FALSE(faults.refuse || faults.silent || faults.close);
}

// The controller's side of the boot loader exchange over the link.
std::optional<std::uint8_t> Exchange(std::uint8_t code, const std::vector<std::uint8_t>& payload = {}) {
  // Sends the command with its payload over the link and reads a single reply byte. It returns
  // nullopt if either the send or the wait fails.
  if (!link::SendCommand(code, std::as_bytes(std::span(payload)))) return std::nullopt;
  std::array<std::byte, 1> answer{};
  if (!link::WaitReply(answer)) return std::nullopt;
  return std::to_integer<std::uint8_t>(answer[0]);
}

TEST_F(ControllerTest, EnteringTheBootLoaderRestartsTheControllerIntoIt) {
  EmulatorOptions options;
  // With a 300 ms restart, a connect made right after the channels drop finds nothing listening,
  // while one retried for up to 3 s reaches the boot loader.
  options.bootLoaderRestartMs = 300;
  options.firmwareVersion = "01.05";
  ConnectToController(options);
  ASSERT_TRUE(link::SendCommand(link::CMD_BOOT_ENTER));
  // Both channels end, and for a while nothing listens.
  EXPECT_TRUE(PumpUntil([] { return link::CommandChannel().Connected == 0 && link::BulkChannel().Connected == 0; }));
  EXPECT_FALSE(link::Connect(true));
  EXPECT_TRUE(PumpUntil([] { return link::Connect(true); }, 3000));
  EXPECT_EQ(link::Link().BootloaderActive, 1);
  // The boot loader still reports the version of the application it replaced.
  EXPECT_EQ(link::FirmwareVersionText(), "01.05");

  // The boot loader sends no status frames and leaves the machine alone.
  const int frames = controller->StatusFramesSent();
  // A configuration sent to the boot loader gets no reply bytes and is not stored, and the status
  // frame count stays where it was.
  const std::vector<std::uint8_t> configuration(link::PayloadSize(link::CMD_CONFIGURE));
  ASSERT_TRUE(link::SendCommand(link::CMD_CONFIGURE, std::as_bytes(std::span(configuration))));
  PumpFor(100);
  EXPECT_EQ(Waiting(true), 0);
  EXPECT_EQ(controller->StatusFramesSent(), frames);
  EXPECT_FALSE(controller->Configuration().has_value());
}

// The plugin closes its channels right after the command and connects
// anew; a controller slow to read (held here) may find the new connection
// before the command. The command still counts.
TEST_F(ControllerTest, TheCommandToEnterTheBootLoaderCountsWhenTheNextConnectionComesBeforeItIsRead) {
  EmulatorOptions options;
  // The long restart delay keeps the boot loader from coming up during the test, so the only thing
  // checked is whether the command was counted.
  options.bootLoaderRestartMs = 60000;
  ConnectToController(options);
  // With reading stalled, the second connection to the command port arrives before the controller
  // has read the boot loader command.
  controller->UpdateFaults([](Faults& faults) { faults.stallReading = true; });
  ASSERT_TRUE(link::SendCommand(link::CMD_BOOT_ENTER));
  const platform::Socket next = platform::CreateTcpSocket(nullptr);
  ASSERT_NE(next, nullptr);
  platform::ConnectSocket(next, address, link::kCommandPort);
  // A boot loader byte of 1 shows the command took effect even though the new connection came
  // first.
  EXPECT_TRUE(PumpUntil([&] { return controller->BootloaderByte() == 1; }));
  platform::CloseSocket(next);
  ASSERT_FALSE(controller->Commands().empty());
  EXPECT_EQ(controller->Commands().back().code, link::CMD_BOOT_ENTER);
}

TEST_F(ControllerTest, TheBootLoaderStartsTheApplicationOfTheImageItReceived) {
  EmulatorOptions options;
  // The controller starts in its boot loader and the application restart has no delay, so the
  // reconnect can follow right after the start command.
  options.bootloaderByte = 1;
  options.applicationRestartMs = 0;
  ConnectToController(options);
  const auto payload = SubstitutePayload("02.17", 1500);
  EXPECT_EQ(Exchange(link::CMD_BOOT_ERASE), link::kBootAcknowledge);
  EXPECT_EQ(Exchange(link::CMD_BOOT_WRITE, Chunk(payload, 0, 1024).payload), link::kBootAcknowledge);
  // A 1,500-byte image needs two chunks: 1,024 bytes and the remainder.
  EXPECT_EQ(Exchange(link::CMD_BOOT_WRITE, Chunk(payload, 1024, payload.size() - 1024).payload), link::kBootAcknowledge);
  EXPECT_EQ(Exchange(link::CMD_BOOT_FINISH), link::kBootAcknowledge);
  EXPECT_EQ(Exchange(link::CMD_BOOT_START), link::kBootAcknowledge);
  EXPECT_TRUE(PumpUntil([] { return link::CommandChannel().Connected == 0; }));

  EXPECT_TRUE(PumpUntil([] { return link::Connect(true); }, 3000));
  EXPECT_EQ(link::Link().BootloaderActive, 0);
  EXPECT_EQ(link::FirmwareVersionText(), "02.17");
  // The new application is running once status records start arriving again, and no message box
  // was shown along the way.
  EXPECT_TRUE(PumpUntil([] { return Waiting(true) >= static_cast<int>(cycle::kStatusRecordSize); }));
  EXPECT_THAT(boxes.Texts(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace veltra::emu
