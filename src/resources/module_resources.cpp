// The module's version record and its firmware image, registered when the
// library loads (a Windows build carries them as resources instead).
#include <cstddef>
#include <span>

#include "link/firmware_image.h"
#include "platform/module.h"
#include "version.h"

namespace veltra::resources {

// Made at build time from the firmware image (make-firmware-image embed).
extern const unsigned char kFirmwareImage[];
extern const std::size_t kFirmwareImageSize;

namespace {

const bool registered = [] {
  platform::RegisterModuleVersion(platform::ProductVersion{VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR,
                                                           VELTRA_VERSION_PATCH, VELTRA_VERSION_TWEAK});
  platform::RegisterModuleResource(link::kFirmwareResourceType, link::kFirmwareResourceId,
                                   std::as_bytes(std::span(kFirmwareImage, kFirmwareImageSize)));
  return true;
}();

}  // namespace
}  // namespace veltra::resources
