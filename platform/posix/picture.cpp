// Picture objects on Linux: a JPEG decoded by libjpeg into pixels, measured
// in HIMETRIC at the display's pixels per inch (as OLE measures a bitmap
// picture), rendered by a stretched copy.

#include "platform/picture.h"

// libjpeg's header needs the standard declarations first.
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>

#include <cstdint>
#include <vector>

namespace platform {

struct PictureObjectTag {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

namespace {

// Far more than any picture of a dialog needs.
constexpr JDIMENSION kLargestSide = 8192;

// libjpeg ends the process on an error unless told otherwise: a damaged
// file jumps back to the reader instead.
struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf resume;
};

[[noreturn]] void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->resume, 1); }
void Silent(j_common_ptr) {}

// Nothing with a destructor is made between setjmp and a longjmp to it.
bool Decode(std::span<const std::byte> bytes, PictureObjectTag& picture) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = JumpBack;
  errors.standard.output_message = Silent;
  if (setjmp(errors.resume)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_width > kLargestSide || info.output_height > kLargestSide) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  // The row buffer from libjpeg's own pool, which its destroy frees.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * 3, 1);
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<std::size_t>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    const unsigned char* row = rows[0];
    for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
      picture.pixels[y * static_cast<std::size_t>(picture.width) + x] =
          (static_cast<std::uint32_t>(row[3 * x]) << 16) | (static_cast<std::uint32_t>(row[3 * x + 1]) << 8) |
          row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture.width > 0 && picture.height > 0;
}

int ToHimetric(int pixels, int pixelsPerInch) {
  return static_cast<int>((static_cast<long long>(pixels) * kHimetricPerInch + pixelsPerInch / 2) / pixelsPerInch);
}

}  // namespace

PictureObject LoadPictureFromStream(std::span<const std::byte> bytes) {
  if (bytes.empty()) return nullptr;
  auto* picture = new PictureObjectTag;
  if (!Decode(bytes, *picture)) {
    delete picture;
    return nullptr;
  }
  return picture;
}

Size PictureHimetricSize(PictureObject picture) {
  if (!picture) return {};
  const DeviceContext screen = GetDC(nullptr);
  const Size size{ToHimetric(picture->width, GetDeviceCaps(screen, kLogPixelsX)),
                  ToHimetric(picture->height, GetDeviceCaps(screen, kLogPixelsY))};
  ReleaseDC(nullptr, screen);
  return size;
}

bool RenderPicture(PictureObject picture, DeviceContext dc, const Rect& target) {
  if (!picture) return false;
  const Bitmap bitmap = CreateBitmapFromPixels(picture->width, picture->height, picture->pixels);
  const DeviceContext memory = CreateCompatibleDC(dc);
  const GdiObject previous = SelectObject(memory, bitmap);
  const bool drawn = StretchBlt(dc, target.left, target.top, target.Width(), target.Height(), memory, 0, 0,
                                picture->width, picture->height, kSrcCopy);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return drawn;
}

void ReleasePicture(PictureObject picture) { delete picture; }

}  // namespace platform
