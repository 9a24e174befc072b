// Picture objects on Windows: OLE automation's own picture, loaded from a
// memory stream by OleLoadPicture, which OLEPRO32.DLL exports as ordinal
// 251 (loaded at run time and kept, so nothing else of OLE's picture
// support is imported).

#include "platform/picture.h"

#include <windows.h>
// The headers below need windows.h first.
#include <ocidl.h>
#include <olectl.h>

#include <cstring>

namespace platform {
namespace {

using OleLoadPictureFunction = HRESULT(WINAPI*)(LPSTREAM, LONG, BOOL, REFIID, LPVOID*);

constexpr WORD kOleLoadPictureOrdinal = 251;
// IPicture, {7BF80980-BF32-101A-8BBB-00AA00300CAB}.
constexpr IID kIPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

OleLoadPictureFunction PictureLoader() {
  static const OleLoadPictureFunction loader = [] {
    HMODULE library = LoadLibraryA("OLEPRO32.DLL");
    return library ? reinterpret_cast<OleLoadPictureFunction>(
                         reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(kOleLoadPictureOrdinal))))
                   : nullptr;
  }();
  return loader;
}

IPicture* Of(PictureObject picture) { return reinterpret_cast<IPicture*>(picture); }

}  // namespace

PictureObject LoadPictureFromStream(std::span<const std::byte> bytes) {
  const OleLoadPictureFunction load = PictureLoader();
  if (!load || bytes.empty() || bytes.size() > 0x7FFFFFFF) return nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // The stream frees the memory when it is released.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  IPicture* picture = nullptr;
  const HRESULT result =
      load(stream, static_cast<LONG>(bytes.size()), FALSE, kIPicture, reinterpret_cast<LPVOID*>(&picture));
  stream->Release();
  return SUCCEEDED(result) ? reinterpret_cast<PictureObject>(picture) : nullptr;
}

Size PictureHimetricSize(PictureObject picture) {
  if (!picture) return {};
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  Of(picture)->get_Width(&width);
  Of(picture)->get_Height(&height);
  return {width, height};
}

bool RenderPicture(PictureObject picture, DeviceContext dc, const Rect& target) {
  if (!picture) return false;
  const Size size = PictureHimetricSize(picture);
  // HIMETRIC runs upwards: the source starts at the picture's top.
  return SUCCEEDED(Of(picture)->Render(reinterpret_cast<HDC>(dc), target.left, target.top, target.Width(),
                                        target.Height(), 0, size.cy, size.cx, -size.cy, nullptr));
}

void ReleasePicture(PictureObject picture) {
  if (picture) Of(picture)->Release();
}

}  // namespace platform
