/*
 * Maps each boot command to a step, lets a one-shot fault armed for that step act first, and
 * otherwise applies the command to the simulated flash. An erase clears the image, the statistics
 * and the held application. Each write appends one length-prefixed chunk. A finish derives the
 * application version from the whole image, and a start succeeds only while a version is held.
 * Writes are taken only between an erase and a finish, because a finish clears the erased flag
 * whatever its outcome.
 */
#include "boot_loader.h"

#include <algorithm>
#include <span>

#include "link/command_table.h"
#include "link/wire.h"
#include "substitute_image.h"

namespace veltra::emu {
namespace {

// Any code outside the four boot commands yields nothing, so Execute returns an empty action and
// such a command gets no answer.
std::optional<BootStep> StepOf(std::uint8_t code) {
  switch (code) {
    case link::CMD_BOOT_ERASE: return BootStep::Erase;
    case link::CMD_BOOT_WRITE: return BootStep::Write;
    case link::CMD_BOOT_FINISH: return BootStep::Finish;
    case link::CMD_BOOT_START: return BootStep::Start;
    default: return std::nullopt;
  }
}

// True (and the fault cleared) when it is for this step.
bool Fires(std::optional<BootStepFault>& fault, BootStep step, int chunk) {
  // Other steps ignore the chunk number. A write fault with chunk 0 matches the next write of any
  // number, while one with chunk 3 matches only the write that Execute numbers 3.
  if (!fault || fault->step != step || (step == BootStep::Write && fault->chunk != 0 && fault->chunk != chunk)) {
    return false;
  }
  fault.reset();
  return true;
}

}  // namespace

BootAction BootLoader::Execute(const ReceivedCommand& command, BootFaults& faults) {
  const std::optional<BootStep> step = StepOf(command.code);
  if (!step) return {};  // the boot loader knows nothing else
  // This counts accepted writes since the last erase, plus one. A refused third write leaves the
  // next write numbered 3 again, so a chunk fault can hit a retried chunk.
  const int chunk = stats_.chunks + 1;
  BootAction action;
  // Faults are tried in the order close, silent, refuse, and only the first that matches fires and
  // is cleared. The others stay armed for a later command.
  if (Fires(faults.close, *step, chunk)) {
    action.closeConnections = true;
    return action;
  }
  // The action is left empty: no answer, no close and no start.
  if (Fires(faults.silent, *step, chunk)) return action;
  // A refused command changes nothing.
  const bool accepted = !Fires(faults.refuse, *step, chunk) && Accept(command);
  action.answer = accepted ? link::kBootAcknowledge : kBootRefusal;
  action.startApplication = accepted && *step == BootStep::Start;
  return action;
}

bool BootLoader::Accept(const ReceivedCommand& command) {
  switch (command.code) {
    case link::CMD_BOOT_ERASE:
      erased_ = true;
      image_.clear();
      stats_ = {};
      application_.reset();
      return true;
    case link::CMD_BOOT_WRITE: {
      // u16 k, then exactly k bytes, k at most 1,024, into an erased flash.
      const auto bytes = std::as_bytes(std::span<const std::uint8_t>(command.payload));
      if (!erased_ || bytes.size() < sizeof(std::uint16_t)) return false;
      // A payload of 2 + 300 bytes passes only when this prefix reads 300. Any other total length
      // is refused.
      const std::size_t k = wire::Get<std::uint16_t>(bytes, 0);
      if (k == 0 || k > link::kBootChunkMaxBytes || bytes.size() != sizeof(std::uint16_t) + k ||
          image_.size() + k > kBootFlashBytes) {
        return false;
      }
      image_.insert(image_.end(), command.payload.begin() + sizeof(std::uint16_t), command.payload.end());
      ++stats_.chunks;
      stats_.bytes += k;
      stats_.largestChunk = std::max(stats_.largestChunk, k);
      stats_.lastChunk = k;
      return true;
    }
    case link::CMD_BOOT_FINISH:
      // A finish whose check yields no version leaves the flash not erased. Every write is then
      // refused until the next erase.
      application_ = firmware_image::SubstituteImageVersion(std::as_bytes(std::span<const std::uint8_t>(image_)));
      erased_ = false;
      return application_.has_value();
    case link::CMD_BOOT_START:
      return application_.has_value();
    default:
      return false;
  }
}

}  // namespace veltra::emu
