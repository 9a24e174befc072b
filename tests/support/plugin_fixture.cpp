#include "plugin_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltra::testing {

MessageBoxRecorder::MessageBoxRecorder() {
  // Each box is recorded before it is answered. Scripted answers come first, in order; after them
  // a Yes/No box gets Yes and any other box gets Ok.
  platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
    shown_.push_back(request);
    if (answers_.empty()) {
      return request.buttons == platform::MessageBoxButtons::YesNo ? platform::MessageBoxAnswer::Yes
                                                                   : platform::MessageBoxAnswer::Ok;
    }
    const platform::MessageBoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxResponder(nullptr); }

std::vector<std::string> MessageBoxRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const auto& request : shown_) texts.push_back(request.text);
  return texts;
}

std::string PluginTest::ProfilePath() const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterized test names contain '/', which becomes '_' so the name stays a single file in the
  // directory.
  std::string name = std::string(info->test_suite_name()) + "-" + info->name() + ".xml";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return (profileDirectory_ / name).string();
}

void PluginTest::WriteProfile(std::string_view contents) const {
  std::ofstream(ProfilePath(), std::ios::binary) << contents;
}

std::string PluginTest::ReadProfile() const {
  std::ostringstream contents;
  contents << std::ifstream(ProfilePath(), std::ios::binary).rdbuf();
  return contents.str();
}

PluginTest::PluginTest()
    : profileDirectory_(std::filesystem::temp_directory_path() / ("veltra-tests-" + std::to_string(::getpid()))) {
  std::filesystem::create_directories(profileDirectory_);
  host.UsePlugin(hoststub::LinkedPlugin());
  host::SetBlockBases(host.Block(host::Block::Engine), host.Block(host::Block::Setup),
                      host.Block(host::Block::Planner), host.Block(host::Block::View));
}

PluginTest::~PluginTest() {
  host::SetBlockBases(nullptr, nullptr, nullptr, nullptr);
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(profileDirectory_, error);
}

void PluginTest::StartPlugin() { host.StartPlugin(ProfilePath()); }

}  // namespace veltra::testing
