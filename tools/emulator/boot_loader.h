// The substitute controller's boot loader: it takes the erase, the chunks
// of a new application image, the check of the whole image and the start
// of the application it holds, and answers each with one byte,
// link::kBootAcknowledge for success. It can be told to fail one step,
// once: answer it with a refusal, not answer it, or close the connections
// instead of answering. The restarts themselves (into the boot loader, into
// the application) are the emulator's business: this only says when one is
// due.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_parser.h"
#include "link/command_table.h"

namespace veltra::emu {

inline constexpr std::uint8_t kBootRefusal = 'E';
// The flash the image goes to; a longer image is refused.
inline constexpr std::size_t kBootFlashBytes = 1024 * 1024;

enum class BootStep : std::uint8_t { Erase, Write, Finish, Start };

// One step: a write counts its chunks from 1 since the last erase, and
// chunk 0 means every write.
struct BootStepFault {
  BootStep step = BootStep::Erase;
  int chunk = 0;
  bool operator==(const BootStepFault&) const = default;
};

// Each fault fires once and is cleared.
struct BootFaults {
  std::optional<BootStepFault> refuse;  // answered with kBootRefusal
  std::optional<BootStepFault> silent;  // not answered at all
  std::optional<BootStepFault> close;   // both connections closed instead of an answer
  bool startIntoBootLoader = false;     // a started application comes back in the boot loader
};

// What the boot loader does with a command.
struct BootAction {
  std::optional<std::uint8_t> answer;
  bool closeConnections = false;
  // Restart into the application once the answer is out.
  bool startApplication = false;
};

// What arrived since the last erase.
struct BootImageStats {
  int chunks = 0;
  std::size_t bytes = 0;
  std::size_t largestChunk = 0;
  std::size_t lastChunk = 0;
};

class BootLoader {
 public:
  BootAction Execute(const ReceivedCommand& command, BootFaults& faults);
  // The version of the application a start runs: the last image that
  // passed its check; none before.
  const std::optional<std::string>& ApplicationVersion() const { return application_; }
  const BootImageStats& Stats() const { return stats_; }

 private:
  bool Accept(const ReceivedCommand& command);

  bool erased_ = false;
  std::vector<std::uint8_t> image_;
  BootImageStats stats_;
  std::optional<std::string> application_;
};

}  // namespace veltra::emu
