// The host killed while the plugin saves the profile: SIGKILL strikes the
// host stand-in at random moments of the save of a 1 MB profile, a few
// hundred times, and the profile is always either the one before the save or
// one a whole write leaves: never truncated, empty, missing, or with the
// host's part changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 300;
// The kills stop here even if fewer struck (a busy machine): the test must
// stay short.
constexpr std::chrono::seconds kTimeBudget{60};
constexpr std::size_t kProfileBytes = 1'000'000;
constexpr int kHostsSideBySide = 3;

// A host profile of about 1 MB: the host's preferences and many macros, with
// carriage returns and blanks of its own, and no section of the plugin's yet,
// so that the save writes what was not there.
std::string HostProfile() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<Preferences>\r\n"
      "  <Units>1</Units>\r\n  <Name>mill  one </Name>\r\n</Preferences>\r\n<Macros>\r\n";
  for (int i = 0; xml.size() < kProfileBytes; ++i) {
    xml += "  <Macro" + std::to_string(i) + " n=\"" + std::to_string(i) + "\">G1 X" + std::to_string(i % 97) + ".5 Y-" +
           std::to_string(i % 53) + " F" + std::to_string(1000 + i % 500) + "</Macro" + std::to_string(i) + ">\r\n";
  }
  return xml + "</Macros>\r\n</profile>\r\n";
}

std::optional<std::string> Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class HostProcess {
 public:
  explicit HostProcess(const fs::path& profile) {
    const std::string profileArgument = profile.string();
    const char* argv[] = {VELTRA_HOST_PROGRAM,     "--plugin", VELTRA_PLUGIN_LIBRARY, "--profile",
                          profileArgument.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  ~HostProcess() {
    if (Running()) Kill();
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() {
    if (ended_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return false;
  }
  // True when the kill struck a host still running.
  bool Kill() {
    const bool struck = Running() && ::kill(pid_, SIGKILL) == 0;
    int status = 0;
    if (!ended_) ::waitpid(pid_, &status, 0);
    ended_ = true;
    return struck;
  }
  bool Wait() {
    while (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return exitedCleanly_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  bool exitedCleanly_ = false;
};

// The host rewrites the profile twice: as the plugin loads its settings
// (the load closes the document by saving it) and as it saves them when it
// stops. Each write goes to a temporary file renamed into place.
constexpr int kWrites = 2;

// Waits until the temporary file exists (or no longer exists); false when
// the host ended, or took too long, first.
bool AwaitTemporaryFile(HostProcess& host, const fs::path& temporary, bool exists) {
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
  while (fs::exists(temporary) != exists) {
    if (!host.Running() || Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return true;
}

// Waits for the n-th write (0, 1) of the run to begin.
bool AwaitWrite(HostProcess& host, const fs::path& temporary, int n) {
  for (int earlier = 0; earlier < n; ++earlier) {
    if (!AwaitTemporaryFile(host, temporary, true) || !AwaitTemporaryFile(host, temporary, false)) return false;
  }
  return AwaitTemporaryFile(host, temporary, true);
}

struct Calibration {
  std::array<std::string, kWrites> written;  // the profile after each write
  std::array<long, kWrites> writingUs{};     // from the temporary file's appearance to its rename
};

std::optional<Calibration> Calibrate(const fs::path& profile, const fs::path& temporary) {
  Calibration calibration;
  HostProcess host(profile);
  if (!host.Started()) return std::nullopt;
  for (int n = 0; n < kWrites; ++n) {
    if (!AwaitTemporaryFile(host, temporary, true)) return std::nullopt;
    const Clock::time_point appeared = Clock::now();
    if (!AwaitTemporaryFile(host, temporary, false)) return std::nullopt;
    calibration.writingUs[n] = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - appeared).count();
    const std::optional<std::string> written = Contents(profile);
    if (!written) return std::nullopt;
    calibration.written[n] = *written;
  }
  // The load writes no section of the plugin's, the save does: equal
  // contents mean the second write was read for the first.
  if (!host.Wait() || Contents(profile) != calibration.written.back() ||
      calibration.written[0] == calibration.written[1]) {
    return std::nullopt;
  }
  return calibration;
}

TEST(ProfileDurability, AHostKilledDuringTheSaveLeavesTheProfileAsItWasOrAsSaved) {
  const fs::path folder = fs::temp_directory_path() / ("veltra-durability-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path profile = folder / "profile.xml";
  const fs::path temporary = folder / "profile.xml.tmp";
  const std::string before = HostProfile();

  // One run without a kill: the whole profiles it leaves after each write,
  // and how long each write takes. Watching for the temporary file on a busy
  // machine can miss a write, so the run is taken again until both were seen.
  std::optional<Calibration> calibration;
  for (int attempt = 0; attempt < 5 && !calibration; ++attempt) {
    Write(profile, before);
    calibration = Calibrate(profile, temporary);
  }
  ASSERT_TRUE(calibration) << "no run showed both writes through a temporary file";
  std::vector<std::string> whole{before};
  whole.insert(whole.end(), calibration->written.begin(), calibration->written.end());
  const std::array<long, kWrites>& writingUs = calibration->writingUs;
  const std::string& saved = whole.back();
  ASSERT_NE(saved, before) << "the save must write something new, or a torn write would go unseen";
  ASSERT_NE(saved.find("<veltra_mach_drv>"), std::string::npos);
  ASSERT_NE(saved.find("<Name>mill  one </Name>"), std::string::npos) << "the host's value as it was";

  // Hosts killed side by side, each with a profile of its own, so that a few
  // hundred kills fit in a minute.
  std::atomic<int> struck{0};
  std::atomic<int> midWrite{0};
  std::atomic<int> runs{0};
  std::mutex failureLock;
  std::string failure;
  const Clock::time_point end = Clock::now() + kTimeBudget;
  auto strike = [&](int worker, unsigned seed) {
    std::mt19937 random(seed);
    const fs::path own = folder / std::to_string(worker);
    fs::create_directories(own);
    const fs::path profile = own / "profile.xml";
    const fs::path temporary = own / "profile.xml.tmp";
    for (int run = 1; struck < kKills && Clock::now() < end; ++run) {
      ++runs;
      // What an earlier kill left behind would look like a write begun.
      fs::remove(temporary);
      Write(profile, before);
      HostProcess host(profile);
      if (!host.Started()) break;
      // A moment from the write's beginning to a little after its rename.
      const int n = std::uniform_int_distribution<int>(0, kWrites - 1)(random);
      if (AwaitWrite(host, temporary, n)) {
        const long delayUs = std::uniform_int_distribution<long>(0, writingUs[n] * 3 / 2 + 200)(random);
        const Clock::time_point moment = Clock::now() + std::chrono::microseconds(delayUs);
        while (Clock::now() < moment) {
        }
      }
      const bool tornIfStruck = fs::exists(temporary);
      if (host.Kill()) {
        ++struck;
        if (tornIfStruck) ++midWrite;
      }
      const std::optional<std::string> after = Contents(profile);
      std::ostringstream problem;
      if (!after) {
        problem << "the profile is missing";
      } else if (std::find(whole.begin(), whole.end(), *after) == whole.end()) {
        problem << "the profile has " << after->size() << " bytes, none of the whole profiles of a run ("
                << before.size() << " before it, " << saved.size() << " after it)";
      } else if (fs::exists(own / "profile.xml.veltra.xml")) {
        problem << "a save was taken for failed";
      }
      if (!problem.str().empty()) {
        std::lock_guard lock(failureLock);
        failure = "host " + std::to_string(worker) + ", run " + std::to_string(run) + " (seed " + std::to_string(seed) +
                  "): " + problem.str();
        return;
      }
      if (!failure.empty()) return;
    }
  };
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kHostsSideBySide; ++worker)
    workers.emplace_back(strike, worker, std::random_device{}());
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(failure, "");
  std::cout << struck << " kills struck the host in " << runs << " runs, " << midWrite
            << " of them while a profile was being written; a whole write took about " << writingUs[0] << " and "
            << writingUs[1] << " us\n";
  EXPECT_GT(midWrite, 0) << "no kill struck a write: the test tells nothing";
  fs::remove_all(folder);
}

}  // namespace
