// The plugin module's own version record and resources (the firmware image,
// icons, cursors, the logo, dialog templates), and the other modules of the
// process the plugin looks at: the host program and its run-time libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct ProductVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
};

// The product version of the module that holds the plugin; empty when the
// module has no version record.
std::optional<ProductVersion> ModuleProductVersion();

// The bytes of a resource of the plugin module; empty when there is none.
std::span<const std::byte> FindModuleResource(std::string_view type, int id);

// Where resources are not part of the module file (Linux), the module
// registers them when it loads. Registering again replaces the entry.
void RegisterModuleVersion(std::optional<ProductVersion> version);
void RegisterModuleResource(std::string_view type, int id, std::span<const std::byte> bytes);

struct LoadedModuleTag;
using LoadedModule = LoadedModuleTag*;

// A module the process has loaded already, by its file name; null when none
// is. Nothing is loaded by asking.
LoadedModule FindLoadedModule(const char* fileName);
// The function a loaded module exports under this ordinal; null when none.
void* ModuleOrdinalExport(LoadedModule module, std::uint16_t ordinal);
// A function the program that loaded the plugin exports by name; null when
// it exports none of that name.
void* ProgramExport(const char* name);

}  // namespace platform
