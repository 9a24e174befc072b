// The module's version record and its resources, registered when the library
// loads (a Windows build carries them as resources instead).
#include "resources/module_resources.h"

#include <cstddef>
#include <span>
#include <string_view>

#include "link/firmware_image.h"
#include "platform/module.h"
#include "ui/about_page.h"
#include "ui/curve_control.h"
#include "ui/link_label.h"
#include "ui/pin_list_control.h"
#include "ui/resource_types.h"
#include "ui/thc_graph_window.h"
#include "version.h"

namespace veltra::resources {

// Made at build time from the files (make-firmware-image embed).
#define VELTRA_DECLARE_BYTES(id, type, file, symbol, typeConstant, idConstant) \
  extern const unsigned char symbol[];                                          \
  extern const std::size_t symbol##Size;
VELTRA_MODULE_RESOURCES(VELTRA_DECLARE_BYTES)
#undef VELTRA_DECLARE_BYTES

// The resource script's numbers and types are the code's.
#define VELTRA_CHECK_RESOURCE(id, type, file, symbol, typeConstant, idConstant)                  \
  static_assert((idConstant) == (id), "the resource " #symbol " has another id in the code");   \
  static_assert(std::string_view(typeConstant) == #type, "the resource " #symbol " has another type in the code");
VELTRA_MODULE_RESOURCES(VELTRA_CHECK_RESOURCE)
#undef VELTRA_CHECK_RESOURCE

namespace {

const bool registered = [] {
  platform::RegisterModuleVersion(platform::ProductVersion{VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR,
                                                           VELTRA_VERSION_PATCH, VELTRA_VERSION_TWEAK});
#define VELTRA_REGISTER_RESOURCE(id, type, file, symbol, typeConstant, idConstant) \
  platform::RegisterModuleResource(#type, id, std::as_bytes(std::span(symbol, symbol##Size)));
  VELTRA_MODULE_RESOURCES(VELTRA_REGISTER_RESOURCE)
#undef VELTRA_REGISTER_RESOURCE
  return true;
}();

}  // namespace
}  // namespace veltra::resources
