// The firmware update against the substitute controller's boot loader, with
// the bounded waits passing quickly.
#include "link/firmware_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "link/command_table.h"
#include "link/controller_socket.h"
#include "link/firmware_image.h"
#include "loopback.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "substitute_image.h"

namespace veltra::link {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using veltra::testing::PumpUntil;

// The headline after any failed step once the image was accepted; damaged images get headlines of
// their own.
constexpr const char* kFailed = "Error! Updating firmware failed.";

// What the procedure showed, in order; the dispatches are only counted.
class RecordingView final : public FirmwareUpdateView {
 public:
  void SetHeadline(std::string_view text) override { events.push_back("headline: " + std::string(text)); }
  // Each line goes into both events and lines, and lineShown runs only after the line is stored,
  // so the hook finds it last in lines.
  void SetProgressLine(std::string_view text) override {
    events.push_back("line: " + std::string(text));
    lines.emplace_back(text);
    if (lineShown) lineShown(lines.back());
  }
  void SetProgressRange(int lowest, int highest) override {
    events.push_back("range: " + std::to_string(lowest) + ".." + std::to_string(highest));
  }
  // Positions are kept apart from events, so the event lists and Steps carry no bar positions.
  void SetProgressPosition(int position) override { positions.push_back(position); }
  void Beep(platform::BeepKind kind) override {
    events.push_back(kind == platform::BeepKind::Information ? "beep: information" : "beep: error");
  }
  // Counts each call, then really dispatches, so messages posted to a window during the update get
  // handled.
  void DispatchWaitingMessages() override {
    ++dispatches;
    platform::DispatchWaitingMessages();
  }

  // The events other than the upload's percent lines.
  std::vector<std::string> Steps() const {
    // rfind at position 0 is a prefix test; it drops each "Uploading N %" line.
    std::vector<std::string> steps;
    std::copy_if(events.begin(), events.end(), std::back_inserter(steps),
                 [](const std::string& event) { return event.rfind("line: Uploading", 0) != 0; });
    return steps;
  }

  std::vector<std::string> events;
  std::vector<std::string> lines;
  std::vector<int> positions;
  int dispatches = 0;
  // Called with each new progress line, so a test can act at a chosen step.
  std::function<void(const std::string& line)> lineShown;
};

class FirmwareUpdateTest : public veltra::testing::ControllerTest {
 protected:
  // Called on both construction and destruction, so an image registered by one test through
  // UseImage is not what the next test finds.
  FirmwareUpdateTest() { veltra::testing::CarryShippedFirmwareImage(); }
  ~FirmwareUpdateTest() override { veltra::testing::CarryShippedFirmwareImage(); }

  // A controller whose restarts take no time.
  static emu::EmulatorOptions QuickRestarts() {
    emu::EmulatorOptions options;
    options.bootLoaderRestartMs = 0;
    options.applicationRestartMs = 0;
    return options;
  }
  void Connect(emu::EmulatorOptions options = QuickRestarts()) {
    ASSERT_NO_FATAL_FAILURE(ConnectToController(options));
  }
  // An image of its own in place of the shipped one.
  void UseImage(std::vector<std::byte> image) {
    // image_ keeps the registered bytes for as long as the fixture lives.
    image_ = std::move(image);
    platform::RegisterModuleResource(kFirmwareResourceType, kFirmwareResourceId, image_);
  }
  // A small image, uploaded in three chunks.
  void UseSmallImage() { UseImage(firmware_image::MakeSubstituteImage("01.09", 2 * 1024 + 500 + kFirmwareCrcSize)); }
  // The codes of the commands the emulator recorded, in arrival order, starting with those from
  // the connect.
  std::vector<std::uint8_t> Codes() const {
    std::vector<std::uint8_t> codes;
    for (const auto& command : controller->Commands()) codes.push_back(command.code);
    return codes;
  }

  // A QuickClock tied to the emulator through CatchUpWith, so the update's bounded sleeps pass
  // quickly; it also counts the sleeps by length and notes which ones dispatch messages.
  veltra::testing::QuickClock clock{veltra::testing::CatchUpWith(controller)};
  RecordingView view;

 private:
  std::vector<std::byte> image_;
};

// From a running application, the update enters the boot loader, identifies it, erases, uploads,
// finishes, starts the application and identifies again, showing a progress line for each phase.
TEST_F(FirmwareUpdateTest, TheShippedImageReplacesTheApplicationInChunksOfAKilobyte) {
  emu::EmulatorOptions options = QuickRestarts();
  options.firmwareVersion = "01.05";
  Connect(options);
  ASSERT_TRUE(UpdateFirmware(view));

  EXPECT_THAT(view.Steps(), ElementsAre("range: 0..100", "line: Reseting to bootloader...", "line: Erase...",
                                        "line: Starting application...", "beep: information", "line: Done.",
                                        "headline: Update completed successfully."));
  // One text for every whole percent, in order, with the bar beside it.
  std::vector<std::string> percentLines;
  std::vector<int> percents;
  for (int percent = 0; percent <= 100; ++percent) {
    percentLines.push_back("Uploading " + std::to_string(percent) + " %\r\n");
    percents.push_back(percent);
  }
  // The first two lines are the reset and the erase and the last two are the start and "Done.", so
  // the 101 percent lines lie between them.
  std::vector<std::string> uploading(view.lines.begin() + 2, view.lines.end() - 2);
  EXPECT_EQ(uploading, percentLines);
  // Each percent adds a position after the initial 0, giving 102 positions in all.
  percents.insert(percents.begin(), 0);  // the bar starts at 0 before anything is sent
  EXPECT_EQ(view.positions, percents);

  // 326,622 bytes in 319 chunks of at most 1,024, one in flight at a time.
  std::vector<std::size_t> chunks;
  std::size_t uploaded = 0;
  // 326,622 = 318 × 1,024 + 990: the full chunks carry 325,632 bytes and the last chunk the 990
  // left over. Each payload holds two bytes ahead of the image data, which are subtracted here.
  for (const auto& command : controller->Commands()) {
    if (command.code != CMD_BOOT_WRITE) continue;
    chunks.push_back(command.payload.size() - 2);
    uploaded += command.payload.size() - 2;
  }
  ASSERT_EQ(chunks.size(), 319u);
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), 1024u), 318);
  EXPECT_EQ(chunks.back(), 990u);
  EXPECT_EQ(uploaded, 326622u);
  EXPECT_EQ(controller->BootImage().bytes, 326622u);
  // At least one dispatch per chunk sent.
  EXPECT_GE(view.dispatches, 319);

  std::vector<std::uint8_t> expected{CMD_IDENTIFY, CMD_BOOT_ENTER, CMD_IDENTIFY, CMD_BOOT_ERASE};
  expected.insert(expected.end(), 319, CMD_BOOT_WRITE);
  expected.insert(expected.end(), {CMD_BOOT_FINISH, CMD_BOOT_START, CMD_IDENTIFY});
  EXPECT_EQ(Codes(), expected);
  EXPECT_EQ(clock.SleepsOf(1000), 2);  // after the restart into the boot loader, and the erase
  EXPECT_EQ(clock.SleepsOf(2000), 1);  // after the start of the application
  // Every one of them dispatches the thread's messages meanwhile.
  EXPECT_EQ(clock.DispatchingSleepsOf(1000), 2);
  EXPECT_EQ(clock.DispatchingSleepsOf(2000), 1);

  // Both channels lead to the new application.
  EXPECT_EQ(Link().BootloaderActive, 0);
  EXPECT_EQ(FirmwareVersionText(), "01.09");
  EXPECT_EQ(CommandChannel().Connected, 1);
  EXPECT_EQ(BulkChannel().Connected, 1);
  EXPECT_EQ(controller->FirmwareVersion(), "01.09");
  EXPECT_EQ(controller->BootloaderByte(), 0);
  EXPECT_THAT(boxes.Texts(), IsEmpty());
}

// With the boot loader already active, the entry, its identify and one of the 1000 sleeps are
// skipped, so the update begins with the erase.
TEST_F(FirmwareUpdateTest, AControllerInItsBootLoaderStartsAtTheErase) {
  UseSmallImage();
  emu::EmulatorOptions options = QuickRestarts();
  options.bootloaderByte = 1;
  Connect(options);
  ASSERT_TRUE(UpdateFirmware(view));
  EXPECT_THAT(view.Steps(), ElementsAre("range: 0..100", "line: Erase...", "line: Starting application...",
                                        "beep: information", "line: Done.", "headline: Update completed successfully."));
  EXPECT_THAT(Codes(), ElementsAre(CMD_IDENTIFY, CMD_BOOT_ERASE, CMD_BOOT_WRITE, CMD_BOOT_WRITE, CMD_BOOT_WRITE,
                                   CMD_BOOT_FINISH, CMD_BOOT_START, CMD_IDENTIFY));
  EXPECT_EQ(clock.SleepsOf(1000), 1);
  EXPECT_EQ(FirmwareVersionText(), "01.09");
}

// The erase takes a second in which nothing else would dispatch the
// thread's messages: a window's message posted as it begins is handled
// within that second, before the upload shows.
TEST_F(FirmwareUpdateTest, TheThreadsMessagesAreHandledWhileTheEraseIsWaitedFor) {
  UseSmallImage();
  emu::EmulatorOptions options = QuickRestarts();
  options.bootloaderByte = 1;
  Connect(options);
  // A message number above kMsgUser, free for the test's own use.
  constexpr std::uint32_t kLook = platform::kMsgUser + 1;
  std::vector<std::string> linesWhenHandled;
  const platform::Window window = platform::MakeWindow([&](const platform::Message& message) -> std::intptr_t {
    if (message.id == kLook) linesWhenHandled = view.lines;
    return 0;
  });
  // Posts the message as soon as "Erase..." is shown, so it waits in the queue through the erase's
  // one-second sleep.
  view.lineShown = [&](const std::string& line) {
    if (line == "Erase...") platform::PostToWindow(window, kLook);
  };
  ASSERT_TRUE(UpdateFirmware(view));
  platform::DestroyWindow(window);
  // Only "Erase..." had been shown when the message was handled, so the sleep dispatched it before
  // the first upload line.
  EXPECT_THAT(linesWhenHandled, ElementsAre("Erase..."));
}

// image builds the bytes to register; headline is the headline expected right after the range is
// set.
struct ImageCase {
  const char* name;
  std::function<std::vector<std::byte>()> image;
  const char* headline;
};

class DamagedImage : public FirmwareUpdateTest, public ::testing::WithParamInterface<ImageCase> {};

// Nothing is sent and nothing else shown: no progress line, no beep.
TEST_P(DamagedImage, StopsBeforeAnythingIsSent) {
  UseImage(GetParam().image());
  Connect();
  // Drops the connect's records, so an empty list afterwards means the update itself sent nothing.
  controller->ClearRecords();
  EXPECT_FALSE(UpdateFirmware(view));
  EXPECT_THAT(view.events, ElementsAre("range: 0..100", std::string("headline: ") + GetParam().headline));
  EXPECT_EQ(view.positions, std::vector<int>{0});
  // The condition is never true, so this pumps for its full 50-unit limit, giving anything that
  // was sent time to reach the emulator before the list is checked.
  PumpUntil([] { return false; }, 50);
  EXPECT_THAT(controller->Commands(), IsEmpty());
  EXPECT_EQ(CommandChannel().Connected, 1);
}

// Flipping one bit at offset 1000 leaves the stored CRC unmatched.
std::vector<std::byte> WithFlippedByte() {
  std::vector<std::byte> image = firmware_image::MakeSubstituteImage("01.09");
  image[1000] ^= std::byte{0x10};
  return image;
}

// An empty resource counts as missing and gets its own headline. Any image whose CRC fails,
// including two zero bytes or a single byte, gets the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImage,
    ::testing::Values(ImageCase{"Missing", [] { return std::vector<std::byte>{}; }, "Error loading packed firmware file."},
                      ImageCase{"OneFlippedByte", WithFlippedByte, "Detected error in packed firmware file."},
                      ImageCase{"OnlyACrc", [] { return std::vector<std::byte>(2); },
                                "Detected error in packed firmware file."},
                      ImageCase{"ShorterThanACrc", [] { return std::vector<std::byte>(1); },
                                "Detected error in packed firmware file."}),
    [](const auto& info) { return std::string(info.param.name); });

// controller changes the emulator options to cause the failure, line is the last progress line
// expected, and leftInBootLoader says whether the emulator ends in its boot loader.
struct FailureCase {
  const char* name;
  std::function<void(emu::EmulatorOptions&)> controller;
  const char* line;
  bool leftInBootLoader;
};

class FailedUpdate : public FirmwareUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

// The step that failed names itself on the progress line, the headline
// says the update failed, with the error beep.
TEST_P(FailedUpdate, EndsAtTheStepThatFailed) {
  UseSmallImage();
  emu::EmulatorOptions options = QuickRestarts();
  options.firmwareVersion = "01.05";
  GetParam().controller(options);
  Connect(options);
  EXPECT_FALSE(UpdateFirmware(view));
  // Every failure ends with the same three events: the failing step's line, the error beep, then
  // kFailed as the headline.
  ASSERT_GE(view.events.size(), 3u);
  EXPECT_THAT(std::vector(view.events.end() - 3, view.events.end()),
              ElementsAre(std::string("line: ") + GetParam().line, "beep: error", std::string("headline: ") + kFailed));
  EXPECT_THAT(view.events, Not(Contains("beep: information")));
  EXPECT_EQ(controller->BootloaderByte() != 0, GetParam().leftInBootLoader);
}

// Restart delays of 60,000 and 600,000 outlast the update's bounded searches, and the refuse,
// silent and close faults each act on one boot step. Only the application that never comes back
// leaves the emulator outside its boot loader.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedUpdate,
    ::testing::Values(
        FailureCase{"BootLoaderNotFound", [](auto& o) { o.bootLoaderRestartMs = 60000; },
                    "ERROR connecting to bootloader!", true},
        FailureCase{"EraseRefused", [](auto& o) { o.faults.boot.refuse = emu::BootStepFault{emu::BootStep::Erase}; },
                    "ERROR erasing!", true},
        FailureCase{"ChunkRefused",
                    [](auto& o) { o.faults.boot.refuse = emu::BootStepFault{emu::BootStep::Write, 2}; },
                    "ERROR uploading!", true},
        FailureCase{"ChunkUnanswered",
                    [](auto& o) { o.faults.boot.silent = emu::BootStepFault{emu::BootStep::Write, 2}; },
                    "ERROR reading status!", true},
        FailureCase{"ClosedMidUpload",
                    [](auto& o) { o.faults.boot.close = emu::BootStepFault{emu::BootStep::Write, 2}; },
                    "ERROR reading status!", true},
        FailureCase{"FinishRefused", [](auto& o) { o.faults.boot.refuse = emu::BootStepFault{emu::BootStep::Finish}; },
                    "ERROR finishing upload!", true},
        FailureCase{"StartRefused", [](auto& o) { o.faults.boot.refuse = emu::BootStepFault{emu::BootStep::Start}; },
                    "ERROR starting application!", true},
        FailureCase{"StillInTheBootLoader", [](auto& o) { o.faults.boot.startIntoBootLoader = true; },
                    "Controller is still in bootloader mode!", true},
        FailureCase{"ApplicationNeverBack", [](auto& o) { o.applicationRestartMs = 600000; },
                    "Time out in operation!", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An image whose CRC holds but that is no application the controller can
// start: its boot loader refuses the finish.
TEST_F(FirmwareUpdateTest, AnImageTheBootLoaderCannotStartIsRefusedAtTheFinish) {
  std::vector<std::byte> payload(3000, std::byte{0x5A});
  const auto crc = FirmwareCrcBytes(payload);
  payload.insert(payload.end(), crc.begin(), crc.end());
  UseImage(payload);
  emu::EmulatorOptions options = QuickRestarts();
  options.bootloaderByte = 1;
  Connect(options);
  EXPECT_FALSE(UpdateFirmware(view));
  EXPECT_THAT(view.lines, Contains("ERROR finishing upload!"));
  EXPECT_THAT(Codes(), Not(Contains(CMD_BOOT_START)));
}

// Only the last of the 60 tries may say why it failed.
TEST_F(FirmwareUpdateTest, AnApplicationThatDoesNotComeBackIsLookedForSixtyTimes) {
  UseSmallImage();
  emu::EmulatorOptions options = QuickRestarts();
  options.bootloaderByte = 1;
  options.applicationRestartMs = 600000;
  Connect(options);
  // Elapsed ticks must cover the 2000 wait after the start plus 60 × 500 = 30,000 of searching, at
  // least 32,000 in all.
  const std::uint32_t start = clock.TickCount();
  EXPECT_FALSE(UpdateFirmware(view));
  EXPECT_EQ(view.lines.back(), "Time out in operation!");
  EXPECT_EQ(clock.SleepsOf(500), 60);
  EXPECT_EQ(clock.DispatchingSleepsOf(500), 60);
  // Only the last try shows its box; the earlier 59 connect quietly.
  EXPECT_THAT(boxes.Texts(), ElementsAre("Cannot connect to socket! Error=10061"));
  EXPECT_GE(clock.TickCount() - start, 2000u + 60u * 500u);
}

// The boot loader is searched for five times, 700 apart, with each pause dispatching and no box
// shown. A 600,000 restart outlasts all five, so only the identify and the entry were ever sent.
TEST_F(FirmwareUpdateTest, ABootLoaderThatIsNotFoundIsLookedForFiveTimesQuietly) {
  UseSmallImage();
  emu::EmulatorOptions options = QuickRestarts();
  options.bootLoaderRestartMs = 600000;
  Connect(options);
  EXPECT_FALSE(UpdateFirmware(view));
  EXPECT_EQ(view.lines.back(), "ERROR connecting to bootloader!");
  EXPECT_EQ(clock.SleepsOf(700), 5);
  EXPECT_EQ(clock.DispatchingSleepsOf(700), 5);
  EXPECT_THAT(boxes.Texts(), IsEmpty());
  EXPECT_THAT(Codes(), ElementsAre(CMD_IDENTIFY, CMD_BOOT_ENTER));
}

// bootloaderByte selects the first command: 0 starts with the boot loader entry, 1 with the erase.
// steps are the exact progress lines expected.
struct SendFailureCase {
  const char* name;
  std::uint8_t bootloaderByte;
  std::vector<std::string> steps;
};

class UnsentCommand : public FirmwareUpdateTest, public ::testing::WithParamInterface<SendFailureCase> {};

// The controller closed the link before the update: the first command
// cannot go out.
TEST_P(UnsentCommand, IsReportedAsNotSent) {
  UseSmallImage();
  emu::EmulatorOptions options = QuickRestarts();
  options.bootloaderByte = GetParam().bootloaderByte;
  options.firmwareVersion = "01.05";
  Connect(options);
  controller->CloseConnections();
  ASSERT_TRUE(PumpUntil([] { return CommandChannel().Connected == 0; }));
  // The closed channel fails silently, so the failure shows only in the progress lines and never
  // as a box.
  EXPECT_FALSE(UpdateFirmware(view));
  EXPECT_EQ(view.lines, GetParam().steps);
  EXPECT_THAT(boxes.Texts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsentCommand,
    ::testing::Values(
        SendFailureCase{"BootLoaderEntry", 0, {"Reseting to bootloader...", "ERROR sending command!"}},
        SendFailureCase{"Erase", 1, {"Erase...", "ERROR sending command!"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra::link
