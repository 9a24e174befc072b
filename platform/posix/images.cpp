// Icons and cursors from the module's registered resources (.ico and .cur
// files), drawn with alpha over what is beneath; the cursor each thread
// shows.

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "gdi_internal.h"
#include "icon_file.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "window_system.h"

namespace platform::posix {
namespace {

// One decoded image: the surface's pixels have colour already multiplied by alpha, as cairo's
// ARGB32 format requires, and hotspot is the entry's hotspot (used for cursors).
struct Image {
  std::shared_ptr<Surface> pixels;  // premultiplied ARGB
  Point hotspot;
};

// The loaded images and their cache, shared by all threads; the mutex guards both maps and next.
struct Images {
  std::mutex mutex;
  std::map<std::uintptr_t, Image> byHandle;
  // The key holds the requested size, not the decoded size, so the same resource asked for at two
  // sizes gets two handles.
  std::map<std::tuple<bool, int, int, int>, std::uintptr_t> loaded;  // cursor?, id, width, height
  std::uintptr_t next = 0x20000;
};

// Allocated once and never deleted, so it stays usable even while other statics are destroyed at
// exit.
Images& TheImages() {
  static Images* images = new Images;
  return *images;
}

// cairo's PNG read callback: each call consumes exactly length bytes from the front of the span,
// and fails if fewer are left.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* rest = static_cast<std::span<const std::byte>*>(closure);
  if (rest->size() < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, rest->data(), length);
  *rest = rest->subspan(length);
  return CAIRO_STATUS_SUCCESS;
}

// Returns null when the PNG or DIB cannot be decoded; otherwise a new premultiplied surface of the
// image's own size.
std::shared_ptr<Surface> ToSurface(const icon_file::Entry& entry) {
  cairo_surface_t* decoded = nullptr;
  if (entry.png) {
    std::span<const std::byte> rest = entry.image;
    decoded = cairo_image_surface_create_from_png_stream(ReadPng, &rest);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(decoded);
      return nullptr;
    }
  }
  std::optional<icon_file::Pixels> dib;
  if (!entry.png) {
    dib = icon_file::DecodeDib(entry);
    if (!dib) return nullptr;
  }
  const int width = entry.png ? cairo_image_surface_get_width(decoded) : dib->width;
  const int height = entry.png ? cairo_image_surface_get_height(decoded) : dib->height;
  auto surface = std::make_shared<Surface>(width, height, true);
  if (entry.png) {
    cairo_t* cr = cairo_create(surface->image);
    cairo_set_source_surface(cr, decoded, 0, 0);
    // SOURCE copies the decoded pixels over the new surface instead of blending them with its
    // contents.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    return surface;
  }
  std::uint32_t* target = surface->Pixels();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = dib->argb[static_cast<std::size_t>(y) * width + x];
      const std::uint32_t alpha = argb >> 24;
      // Premultiplies one channel: for 0x80FF0000, alpha is 128 and red becomes 255 * 128 / 255 =
      // 128, giving 0x80800000.
      auto scale = [&](int shift) { return (((argb >> shift) & 0xFF) * alpha / 255) << shift; };
      target[y * surface->Stride() + x] = (alpha << 24) | scale(16) | scale(8) | scale(0);
    }
  }
  // The pixels were written directly, bypassing cairo, so it must be told before it draws from
  // this surface.
  cairo_surface_mark_dirty(surface->image);
  return surface;
}

// Returns a cached handle when the same (cursor, id, width, height) was loaded before; otherwise 0
// on any failure. Failures are not cached, so they are retried on each call.
std::uintptr_t Load(bool cursor, int id, int width, int height) {
  Images& images = TheImages();
  const auto key = std::make_tuple(cursor, id, width, height);
  {
    std::lock_guard lock(images.mutex);
    if (auto found = images.loaded.find(key); found != images.loaded.end()) return found->second;
  }
  const auto file = FindModuleResource(cursor ? "CURSOR" : "ICON", id);
  const auto entry = icon_file::BestEntry(icon_file::ReadDirectory(file, cursor), width, height);
  if (!entry) return 0;
  Image image;
  image.pixels = ToSurface(*entry);
  if (!image.pixels) return 0;
  image.hotspot = {entry->hotspotX, entry->hotspotY};
  // The lock is not held while decoding; it is taken again only to publish the new handle.
  std::lock_guard lock(images.mutex);
  const std::uintptr_t handle = images.next++;
  images.byHandle[handle] = image;
  images.loaded[key] = handle;
  return handle;
}

}  // namespace
}  // namespace platform::posix

namespace platform {

Icon LoadIconResource(int id, int width, int height) {
  return reinterpret_cast<Icon>(posix::Load(false, id, width, height));
}

// The image is copied out under the lock, and its shared surface keeps the pixels alive while
// drawing; the flags argument is ignored.
bool DrawIconEx(DeviceContext dc, int x, int y, Icon icon, int width, int height, std::uint32_t) {
  auto context = posix::ContextOf(dc);
  posix::Image image;
  {
    std::lock_guard lock(posix::TheImages().mutex);
    auto found = posix::TheImages().byHandle.find(reinterpret_cast<std::uintptr_t>(icon));
    if (found == posix::TheImages().byHandle.end()) return false;
    image = found->second;
  }
  if (!context || !image.pixels) return false;
  // Zero or negative sizes mean the image's natural size.
  if (width <= 0) width = image.pixels->width;
  if (height <= 0) height = image.pixels->height;
  cairo_t* cr = cairo_create(context->surface->image);
  const Rect clip = context->state.clip;
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  // Logical coordinates become surface ones by adding the context's origin; the clip, already in
  // surface coordinates, is set before this translation.
  cairo_translate(cr, x + context->origin.x, y + context->origin.y);
  // Stretches to the requested size: a 32-pixel-wide image drawn at width 16 is scaled by 0.5.
  cairo_scale(cr, static_cast<double>(width) / image.pixels->width, static_cast<double>(height) / image.pixels->height);
  cairo_set_source_surface(cr, image.pixels->image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return true;
}

Cursor LoadCursorResource(int id) { return reinterpret_cast<Cursor>(posix::Load(true, id, 32, 32)); }

Cursor StandardCursor(StandardCursorKind kind) {
  // Standard cursors have no pixels here; their handles are fixed numbers.
  return reinterpret_cast<Cursor>(0x7F00 + static_cast<std::uintptr_t>(kind));
}

Cursor SetCursor(Cursor cursor) {
  std::lock_guard lock(posix::WindowLock());
  // The cursor is kept per thread under the window lock; the previous one is returned.
  return std::exchange(posix::InputOf(CurrentThreadId()).cursor, cursor);
}

Cursor CurrentCursor() {
  std::lock_guard lock(posix::WindowLock());
  Cursor cursor = posix::InputOf(CurrentThreadId()).cursor;
  // A thread that has set no cursor shows the arrow.
  return cursor ? cursor : StandardCursor(StandardCursorKind::Arrow);
}

}  // namespace platform
