// Picture files read into a picture object, as OLE automation's picture
// loader reads them: on Windows OleLoadPicture itself (ordinal 251 of
// OLEPRO32.DLL, loaded when first needed), on Linux a JPEG read by libjpeg.
// A picture object measures itself in HIMETRIC (0.01 mm) and renders into
// a device context; it is released once rendered.
#pragma once

#include <cstddef>
#include <span>

#include "platform/gdi.h"
#include "platform/geometry.h"

namespace platform {

struct PictureObjectTag;
using PictureObject = PictureObjectTag*;

// HIMETRIC units in an inch.
inline constexpr int kHimetricPerInch = 2540;

// The picture in the bytes (read through a memory stream on Windows);
// null when they hold no picture the loader reads.
PictureObject LoadPictureFromStream(std::span<const std::byte> bytes);
// Width and height in HIMETRIC.
Size PictureHimetricSize(PictureObject picture);
// The whole picture, scaled into the rectangle (logical coordinates).
bool RenderPicture(PictureObject picture, DeviceContext dc, const Rect& target);
void ReleasePicture(PictureObject picture);

}  // namespace platform
