// The module's resources, each listed once: its id and type as the Windows
// resource script writes them, its file, the name its bytes carry in a Linux
// build, and the constants the code loads it by. The Windows module file
// takes the first three (veltra_drv.rc), the Linux registration all of them
// (module_resources.cpp checks the numbers against the constants), and the
// build the files (CMakeLists.txt reads this list). The firmware image is
// the one the build makes or checks; the others are in this folder, drawn by
// veltra-draw-artwork.
//
// X(id, type, file, symbol, type constant, id constant)
#define VELTRA_MODULE_RESOURCES(X)                                                                   \
  X(1013, BIN, "firmware.bin", kFirmwareImage, link::kFirmwareResourceType, link::kFirmwareResourceId) \
  X(1010, JBITMAP, "logo.jpg", kLogoImage, ui::kLogoResourceType, ui::kLogoResourceId)                 \
  X(1011, CURSOR, "link_hand.cur", kLinkHandCursor, ui::kCursorResourceType, ui::kLinkCursorId)        \
  X(1022, ICON, "graph_button.ico", kGraphButtonIcon, ui::kIconResourceType, ui::kGraphIconId)         \
  X(1003, ICON, "pin_enabled.ico", kPinEnabledIcon, ui::kIconResourceType, ui::kPinEnabledIconId)      \
  X(1004, ICON, "pin_disabled.ico", kPinDisabledIcon, ui::kIconResourceType, ui::kPinDisabledIconId)   \
  X(1005, CURSOR, "curve_point.cur", kCurvePointCursor, ui::kCursorResourceType, ui::kCurvePointCursorId) \
  X(1006, CURSOR, "curve_line.cur", kCurveLineCursor, ui::kCursorResourceType, ui::kCurveLineCursorId)
