/*
 * Keeps one process-wide record of the product version and of resource byte ranges keyed by type
 * and id. The Register calls fill it and the lookups read it, all under one mutex. The spans are
 * stored as given and do not own their bytes, so the registered bytes must outlive every lookup.
 * Loaded libraries are found through the dynamic loader without loading new ones.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct ModuleRecord {
  std::mutex mutex;
  std::optional<ProductVersion> version;
  std::map<std::pair<std::string, int>, std::span<const std::byte>> resources;
};

ModuleRecord& Record() {
  static ModuleRecord record;
  return record;
}

}  // namespace

std::optional<ProductVersion> ModuleProductVersion() {
  std::lock_guard lock(Record().mutex);
  return Record().version;
}

std::span<const std::byte> FindModuleResource(std::string_view type, int id) {
  std::lock_guard lock(Record().mutex);
  auto found = Record().resources.find({std::string(type), id});
  // An unknown type and id pair gives an empty span. Registering the same pair again replaces the
  // earlier span.
  return found == Record().resources.end() ? std::span<const std::byte>{} : found->second;
}

void RegisterModuleVersion(std::optional<ProductVersion> version) {
  std::lock_guard lock(Record().mutex);
  Record().version = version;
}

void RegisterModuleResource(std::string_view type, int id, std::span<const std::byte> bytes) {
  std::lock_guard lock(Record().mutex);
  Record().resources[{std::string(type), id}] = bytes;
}

LoadedModule FindLoadedModule(const char* fileName) {
  // RTLD_NOLOAD makes dlopen return null for a library that is not already loaded, so nothing new
  // is ever loaded here.
  void* module = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
  // Loaded already, so it stays loaded after the reference taken here is given back.
  if (module) dlclose(module);
  return static_cast<LoadedModule>(module);
}

// Shared objects export by name only.
void* ModuleOrdinalExport(LoadedModule, std::uint16_t) { return nullptr; }

void* ProgramExport(const char* name) { return dlsym(RTLD_DEFAULT, name); }

}  // namespace platform
