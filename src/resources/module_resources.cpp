// The module's version record and its resources (the firmware image, the
// logo, the links' cursor, the graph button's icon and the graph's cursor), registered when the library loads (a Windows
// build carries them as resources instead).
#include <cstddef>
#include <span>

#include "link/firmware_image.h"
#include "platform/module.h"
#include "ui/about_page.h"
#include "ui/link_label.h"
#include "ui/thc_graph_window.h"
#include "version.h"

namespace veltra::resources {

// Made at build time from the files (make-firmware-image embed).
extern const unsigned char kFirmwareImage[];
extern const std::size_t kFirmwareImageSize;
extern const unsigned char kLogoImage[];
extern const std::size_t kLogoImageSize;
extern const unsigned char kLinkHandCursor[];
extern const std::size_t kLinkHandCursorSize;
extern const unsigned char kGraphButtonIcon[];
extern const std::size_t kGraphButtonIconSize;
extern const unsigned char kGraphCrossCursor[];
extern const std::size_t kGraphCrossCursorSize;

namespace {

const bool registered = [] {
  platform::RegisterModuleVersion(platform::ProductVersion{VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR,
                                                           VELTRA_VERSION_PATCH, VELTRA_VERSION_TWEAK});
  platform::RegisterModuleResource(link::kFirmwareResourceType, link::kFirmwareResourceId,
                                   std::as_bytes(std::span(kFirmwareImage, kFirmwareImageSize)));
  platform::RegisterModuleResource(ui::kLogoResourceType, ui::kLogoResourceId,
                                   std::as_bytes(std::span(kLogoImage, kLogoImageSize)));
  platform::RegisterModuleResource(ui::kCursorResourceType, ui::kLinkCursorId,
                                   std::as_bytes(std::span(kLinkHandCursor, kLinkHandCursorSize)));
  platform::RegisterModuleResource(ui::kIconResourceType, ui::kGraphIconId,
                                   std::as_bytes(std::span(kGraphButtonIcon, kGraphButtonIconSize)));
  platform::RegisterModuleResource(ui::kCursorResourceType, ui::kGraphCursorId,
                                   std::as_bytes(std::span(kGraphCrossCursor, kGraphCrossCursorSize)));
  return true;
}();

}  // namespace
}  // namespace veltra::resources
