// The built library exports exactly the 21 entry points, read from the
// dynamic symbol table of the file itself, and registers its resources
// when it loads.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "link/firmware_image.h"
#include "ops/reset.h"
#include "platform/module.h"
#include "plugin/exports.h"
#include "substitute_image.h"

namespace {

// Reads the whole file, walks its ELF64 section headers and, for each dynamic symbol table,
// follows sh_link to its string table; it keeps each symbol that is defined in a section and bound
// global or weak. A file shorter than an ELF header gives an empty set.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  for (int s = 0; s < header.e_shnum; ++s) {
    Elf64_Shdr section;
    std::memcpy(&section, image.data() + header.e_shoff + static_cast<std::size_t>(s) * header.e_shentsize,
                sizeof section);
    if (section.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings;
    std::memcpy(&strings, image.data() + header.e_shoff + static_cast<std::size_t>(section.sh_link) * header.e_shentsize,
                sizeof strings);
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + at, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      // Undefined entries are imports, and local symbols are not exported.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      names.insert(image.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

TEST(PluginLibrary, ExportsExactlyTheTwentyOneEntryPoints) {
// Each entry of the export list expands to its quoted name and a comma, so the braces become the
// set of expected names.
#define VELTRA_EXPORT_NAME(result, name, parameters) #name,
  const std::set<std::string> expected{VELTRA_PLUGIN_EXPORTS(VELTRA_EXPORT_NAME)};
#undef VELTRA_EXPORT_NAME
  // Set equality fails on an extra export as well as on a missing one.
  EXPECT_EQ(DefinedDynamicSymbols(VELTRA_PLUGIN_LIBRARY), expected);
}

// The plugin and this program share the platform, with whatever the plugin
// registers in it.
TEST(PluginLibrary, CarriesTheSubstituteFirmwareImageOfTheRequiredVersion) {
  // RTLD_NOW resolves every symbol at load; loading registers the plugin's resources in the
  // platform this program shares.
  void* plugin = dlopen(VELTRA_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  const std::span<const std::byte> image =
      platform::FindModuleResource(veltra::link::kFirmwareResourceType, veltra::link::kFirmwareResourceId);
  // The size is checked before the payload is parsed.
  ASSERT_EQ(image.size(), 326624u);
  const auto payload = veltra::link::FirmwarePayload(image);
  ASSERT_TRUE(payload.has_value());
  // The version read from the payload must equal the required firmware string.
  EXPECT_EQ(veltra::firmware_image::SubstituteImageVersion(*payload),
            std::string(veltra::ops::kRequiredFirmware.data()));
  // The whole resource must equal a freshly made substitute image of that version, byte for byte.
  EXPECT_TRUE(std::equal(image.begin(), image.end(),
                         veltra::firmware_image::MakeSubstituteImage(veltra::ops::kRequiredFirmware.data()).begin()));
}

}  // namespace
