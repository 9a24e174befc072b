// The module's version record and its resources (the firmware image, the
// logo, the links' cursor, the graph button's icon, the pin list's icons and
// the curve editor's cursors, the one over the curve also the THC graph's),
// registered when the library loads (a Windows build carries them as
// resources instead).
#include <cstddef>
#include <span>

#include "link/firmware_image.h"
#include "platform/module.h"
#include "ui/about_page.h"
#include "ui/curve_control.h"
#include "ui/link_label.h"
#include "ui/thc_graph_window.h"
#include "ui/pin_list_control.h"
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
extern const unsigned char kPinEnabledIcon[];
extern const std::size_t kPinEnabledIconSize;
extern const unsigned char kPinDisabledIcon[];
extern const std::size_t kPinDisabledIconSize;
extern const unsigned char kCurvePointCursor[];
extern const std::size_t kCurvePointCursorSize;
extern const unsigned char kCurveLineCursor[];
extern const std::size_t kCurveLineCursorSize;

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
  platform::RegisterModuleResource(ui::kIconResourceType, ui::kPinEnabledIconId,
                                   std::as_bytes(std::span(kPinEnabledIcon, kPinEnabledIconSize)));
  platform::RegisterModuleResource(ui::kIconResourceType, ui::kPinDisabledIconId,
                                   std::as_bytes(std::span(kPinDisabledIcon, kPinDisabledIconSize)));
  platform::RegisterModuleResource(ui::kCursorResourceType, ui::kCurvePointCursorId,
                                   std::as_bytes(std::span(kCurvePointCursor, kCurvePointCursorSize)));
  platform::RegisterModuleResource(ui::kCursorResourceType, ui::kCurveLineCursorId,
                                   std::as_bytes(std::span(kCurveLineCursor, kCurveLineCursorSize)));
  return true;
}();

}  // namespace
}  // namespace veltra::resources
