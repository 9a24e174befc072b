// The version resource and the resources of the module this code is linked
// into (the plugin DLL, or a test program). Registered values take the place
// of the module's own, for tests.
#include "platform/module.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <vector>

#include "windows_common.h"

namespace platform {
namespace {

// Holds the test overrides, shared by all threads under one mutex. versionSet separates
// "registered as no version" from "nothing registered", which a bare optional could not.
struct Overrides {
  std::mutex mutex;
  bool versionSet = false;
  std::optional<ProductVersion> version;
  std::map<std::pair<std::string, int>, std::span<const std::byte>> resources;
};

// The object is a function-local static, so it is built on first use regardless of static
// initialization order.
Overrides& TheOverrides() {
  static Overrides overrides;
  return overrides;
}

std::optional<ProductVersion> VersionResource() {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(win32::OwnModule(), path, sizeof path)) return std::nullopt;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path, 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // "\\" asks for the root block, which holds the fixed file information.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return std::nullopt;
  // Each DWORD holds two parts, high word first. A dwProductVersionMS of 0x00020003 gives 2 and 3.
  return ProductVersion{HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                        HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
}

}  // namespace

std::optional<ProductVersion> ModuleProductVersion() {
  {
    std::lock_guard lock(TheOverrides().mutex);
    // Once a version is registered, even std::nullopt, the real resource is never read.
    if (TheOverrides().versionSet) return TheOverrides().version;
  }
  return VersionResource();
}

// Registered bytes for the same type and id win; otherwise the module's own resource is located
// and locked. Any failure yields an empty span, which LoadImageResource treats as not found.
std::span<const std::byte> FindModuleResource(std::string_view type, int id) {
  {
    std::lock_guard lock(TheOverrides().mutex);
    auto found = TheOverrides().resources.find({std::string(type), id});
    if (found != TheOverrides().resources.end()) return found->second;
  }
  const std::string typeName(type);
  HMODULE module = win32::OwnModule();
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), typeName.c_str());
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const std::byte*>(bytes), SizeofResource(module, resource)};
}

void RegisterModuleVersion(std::optional<ProductVersion> version) {
  std::lock_guard lock(TheOverrides().mutex);
  TheOverrides().versionSet = true;
  TheOverrides().version = version;
}

void RegisterModuleResource(std::string_view type, int id, std::span<const std::byte> bytes) {
  std::lock_guard lock(TheOverrides().mutex);
  // Only the span is stored, not a copy, so the registered bytes must stay alive as long as they
  // can be looked up. Registering the same type and id again replaces the earlier entry.
  TheOverrides().resources[{std::string(type), id}] = bytes;
}

LoadedModule FindLoadedModule(const char* fileName) {
  return reinterpret_cast<LoadedModule>(GetModuleHandleA(fileName));
}

void* ModuleOrdinalExport(LoadedModule module, std::uint16_t ordinal) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), MAKEINTRESOURCEA(ordinal)));
}

void* ProgramExport(const char* name) {
  // A null module name means the process's executable, so this looks up exports of the program
  // rather than of this module.
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
}

}  // namespace platform
