// The resource types the windows load their icons and cursors by.
#pragma once

namespace veltra::ui {

inline constexpr const char* kIconResourceType = "ICON";
inline constexpr const char* kCursorResourceType = "CURSOR";

}  // namespace veltra::ui
