/*
 * Builds the About tab from an in-code dialog template and handles two messages: initialisation,
 * which fills the version lines and link labels, and paint, which draws the logo stretched into a
 * hidden frame. The logo is read from a module resource, turned into a bitmap compatible with the
 * display, and cached in AboutLogo, so later openings of the page reuse it. The frame is never
 * shown; it only marks where PaintLogo draws, and nothing is drawn while AboutLogo is null.
 */
#include "ui/about_page.h"

#include <string>
#include <vector>

#include "host/host_callbacks.h"
#include "link/controller_socket.h"
#include "platform/dialog.h"
#include "platform/module.h"
#include "platform/picture.h"

namespace veltra::ui {
namespace {

using namespace platform;

// Child ids of the template rows; Initialise and PaintLogo look the children up by these values.
enum : int {
  kLogoFrame = 1023,
  kMail = 1024,
  kWebSite = 1025,
  kSecondWebSite = 1026,
  kFirmwareLine = 1027,
  kPluginLine = 1028,
};

// The maker's addresses: placeholders of a domain kept for examples.
constexpr const char* kMakerMail = "info@example.com";
constexpr const char* kMakerWebSite = "www.example.com";
constexpr const char* kMakerSecondWebSite = "www.example.org";

// Template 1002.
constexpr auto kRows = std::to_array<ControlRow>({
    Control(kLogoFrame, ControlClass::Static, "", {49, 17, 236, 57}, kSsBlackFrame).Hidden(),
    Control(-1, ControlClass::Static, "", {74, 78, 186, 35}, kSsEtchedFrame),
    CenteredText(kPluginLine, "VELTRA Mach3 plugin v00.00", {78, 84, 178, 11}),
    CenteredText(kFirmwareLine, "Firmware v00.00", {78, 98, 178, 11}),
    CenteredText(kMail, kMakerMail, {113, 123, 107, 8}),
    CenteredText(kWebSite, kMakerWebSite, {113, 134, 107, 8}),
    CenteredText(kSecondWebSite, kMakerSecondWebSite, {113, 145, 107, 8}).Hidden(),
});

constexpr DialogResource kResource{{{0, 0, 330, 169}, kChildPageStyle, 0, "", 8, "MS Sans Serif", kRows}, {}};

// No picture of a dialog is larger.
constexpr int kLargestLogoSide = 4096;

// Computes value * numerator / denominator rounded to the nearest integer, with the product in 64
// bits so large inputs do not overflow int; for example 13891 * 96 = 1333536, plus 1270 is
// 1334806, and divided by 2540 that gives 525. Halves round up only for non-negative results,
// since integer division truncates toward zero.
int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + denominator / 2) / denominator);
}

// The picture resource read by the picture loader, rendered at its size on
// the display into a 32-bit bitmap, and kept as a copy compatible with the
// display; null when there is no resource or no picture in it.
Bitmap CreateLogo() {
  // With no picture nothing has been acquired yet, so the early return has nothing to release.
  const auto file = FindModuleResource(kLogoResourceType, kLogoResourceId);
  const PictureObject picture = LoadPictureFromStream(file);
  if (!picture) return nullptr;
  const Size himetric = PictureHimetricSize(picture);
  const DeviceContext screen = GetDC(nullptr);
  // Converts the picture's hundredths of a millimetre to pixels at the screen's horizontal and
  // vertical density, so the logo keeps its physical size on high-density displays.
  const int width = MulDivRounded(himetric.cx, GetDeviceCaps(screen, kLogPixelsX), kHimetricPerInch);
  const int height = MulDivRounded(himetric.cy, GetDeviceCaps(screen, kLogPixelsY), kHimetricPerInch);
  Bitmap logo = nullptr;
  // Zero-sized or oversized results leave logo null, but the screen context and the picture are
  // still released below.
  if (width > 0 && height > 0 && width <= kLargestLogoSide && height <= kLargestLogoSide) {
    // Zeroed pixels give the picture a blank 32-bit canvas; the count is computed in size_t, and
    // with both sides at most 4096 it stays well inside that range.
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const Bitmap rendered = CreateBitmapFromPixels(width, height, blank);
    const DeviceContext source = CreateCompatibleDC(screen);
    const GdiObject sourceBefore = SelectObject(source, rendered);
    RenderPicture(picture, source, {0, 0, width, height});
    // The compatible copy is the bitmap kept; the 32-bit one exists only for rendering and is
    // deleted below.
    logo = CreateCompatibleBitmap(screen, width, height);
    const DeviceContext target = CreateCompatibleDC(screen);
    const GdiObject targetBefore = SelectObject(target, logo);
    BitBlt(target, 0, 0, width, height, source, 0, 0, kSrcCopy);
    // Each context gets its previous object back before it is deleted, so neither bitmap is still
    // selected when logo is returned or rendered is deleted.
    SelectObject(target, targetBefore);
    DeleteDC(target);
    SelectObject(source, sourceBefore);
    DeleteDC(source);
    DeleteObject(rendered);
  }
  ReleaseDC(nullptr, screen);
  ReleasePicture(picture);
  return logo;
}

// Offline gives a fixed text; online joins the firmware version text and the controller's peer
// address.
std::string FirmwareLine() {
  if (!link::Online()) return "Firmware: unknown (controller is offline)";
  return "Firmware: v" + std::string(link::FirmwareVersionText()) + ", IP=" + link::Link().PeerAddress;
}

}  // namespace

const DialogResource& AboutPage::Resource() const { return kResource; }

// Only initialisation and paint are handled; every other message returns 0.
std::intptr_t AboutPage::OnMessage(const platform::Message& message) {
  switch (message.id) {
    case kMsgInitDialog:
      Initialise(message.window);
      return 0;
    case kMsgPaint:
      PaintLogo(message.window);
      return 1;
    default:
      return 0;
  }
}

// The labels are attached first because the SetTarget and SetTextAndTarget calls below act on the
// attached windows.
void AboutPage::Initialise(platform::Window page) {
  links_[0].Attach(ChildById(page, kMail));
  links_[1].Attach(ChildById(page, kWebSite));
  links_[2].Attach(ChildById(page, kSecondWebSite));
  // A failed read leaves AboutLogo null, so each later initialisation of the page tries the
  // resource again.
  if (!AboutLogo) AboutLogo = CreateLogo();
  // The mail label keeps its template text; only its target gets the mailto: prefix, while the web
  // labels get the same string as text and target.
  links_[0].SetTarget(std::string("mailto:") + kMakerMail);
  links_[1].SetTextAndTarget(kMakerWebSite);
  links_[2].SetTextAndTarget(kMakerSecondWebSite);
  ShowWindow(ChildById(page, kSecondWebSite), kSwHide);
  SetItemText(page, kPluginLine, "VELTRA Mach3 plugin: v" + host::StartUp().PluginVersion);
  SetItemText(page, kFirmwareLine, FirmwareLine());
}

// BeginPaint and EndPaint are paired on every path, even without a logo or frame, so the update
// region is always validated.
void AboutPage::PaintLogo(platform::Window page) const {
  PaintInfo paint;
  const DeviceContext dc = BeginPaint(page, paint);
  const Window frame = ChildById(page, kLogoFrame);
  if (AboutLogo && frame) {
    // The frame's client rectangle is mapped into the page's coordinates, because the drawing goes
    // into the page's context and not the frame's.
    const Rect area = MapRect(frame, page, ClientRect(frame));
    const Size size = BitmapSize(AboutLogo);
    const DeviceContext memory = CreateCompatibleDC(dc);
    const GdiObject before = SelectObject(memory, AboutLogo);
    // The halftone stretch mode requires the brush origin to be reset afterwards; without that the
    // halftone pattern can be misaligned.
    SetStretchBltMode(dc, kHalftone);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, area.left, area.top, area.Width(), area.Height(), memory, 0, 0, size.cx, size.cy, kSrcCopy);
    SelectObject(memory, before);
    DeleteDC(memory);
  }
  EndPaint(page, paint);
}

}  // namespace veltra::ui
