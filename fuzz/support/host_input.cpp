/*
 * Turns a harness's bytes into host-side inputs: reals drawn from edge values, small integers or
 * raw bits; a write into one element of a field picked from the host's field table; and a settings
 * profile built from the plugin's own keys. The key list is learned once per process by running a
 * throwaway session against a path that has just been removed, then reading the file that session
 * leaves behind. That list is then cached, so the first call must come before any harness session
 * of its own.
 */
#include "host_input.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <pugixml.hpp>

#include "host/host_blocks.h"
#include "plugin_session.h"
#include "settings/profile_store.h"

namespace veltra::fuzz {

double AnyReal(FuzzInput& in) {
  static constexpr double kSpecial[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.001,
                                        1e300,
                                        -1e300,
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::denorm_min(),
                                        2147483648.0};
  // An exhausted input reads 0 here and again for the table index, so it yields 0.0.
  switch (in.Below(3)) {
    case 0: return kSpecial[in.Below(std::size(kSpecial))];
    // Every int16 value, from -32768 to 32767, converts to a double exactly.
    case 1: return static_cast<double>(in.Value<std::int16_t>());
    default: return in.Value<double>();
  }
}

void WriteAnyHostField(FuzzInput& in, hoststub::HostStandIn& host) {
  const host::FieldDescriptor& field = host::kAllFields[in.Below(std::size(host::kAllFields))];
  // Both indices are reduced modulo the field's sizes, so they stay in range; a size of 0 gives
  // index 0.
  const auto i = static_cast<std::uint32_t>(in.Below(field.count));
  const auto j = static_cast<std::uint32_t>(in.Below(field.inner));
  if (field.name == "StatusMessage") return;
  if (field.type == host::FieldType::ptr) {
    if (field.name != "MainFrame") return;
    static const char kReadOnly[16] = {};
    // The frame pointer gets null, a small wild value, or a zeroed 16-byte static; it is copied as
    // raw bytes because SetField takes a double.
    const std::uintptr_t choices[] = {0, 0x10, reinterpret_cast<std::uintptr_t>(kReadOnly)};
    std::memcpy(host.Block(field.blockId) + field.offset, &choices[in.Below(std::size(choices))],
                sizeof(std::uintptr_t));
    return;
  }
  // Non-real fields take any int32, which a double holds exactly.
  const double value = field.type == host::FieldType::f64 ? AnyReal(in) : static_cast<double>(in.Value<std::int32_t>());
  host.SetField(field, i, j, value);
}

const std::vector<std::string>& PluginSettingKeys() {
  static const std::vector<std::string> keys = [] {
    const std::string path = PluginSession::Folder() + "/keys.xml";
    // Removing first means the file read below holds only what this session wrote.
    std::remove(path.c_str());
    {
      // The braces end the session, and with it the plugin, before the file is read.
      PluginSession session;
      session.Start(path);
    }
    pugi::xml_document document;
    document.load_file(path.c_str());
    std::vector<std::string> names;
    // A missing or empty file gives empty pugixml nodes, so the loop runs zero times and the list
    // is empty.
    for (pugi::xml_node key : document.document_element().child(std::string(settings::kPluginSection).c_str())) {
      names.emplace_back(key.name());
    }
    std::remove(path.c_str());
    return names;
  }();
  return keys;
}

void WriteSettingsProfile(FuzzInput& in, const std::string& path) {
  const std::vector<std::string>& keys = PluginSettingKeys();
  std::string profile = "<profile><veltra_mach_drv>";
  // From 0 to 11 entries; keys may repeat, and with no keys the section stays empty.
  const std::size_t count = in.Below(12);
  for (std::size_t k = 0; k < count && !keys.empty(); ++k) {
    const std::string& key = keys[in.Below(keys.size())];
    const std::int32_t value = in.Flag() ? static_cast<std::int32_t>(in.Below(4)) : in.Value<std::int16_t>();
    profile += "<" + key + ">" + std::to_string(value) + "</" + key + ">";
  }
  profile += "</veltra_mach_drv></profile>";
  // The temporary stream is flushed and closed at the end of this statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << profile;
}

}  // namespace veltra::fuzz
