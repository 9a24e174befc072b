// veltra-draw-artwork: draws the plugin's own pictures, which
// src/resources/ holds as files: the About page's logo (a JPEG of 525 x 140
// pixels), the hand cursor of its links (a 32 x 32 cursor file), the status
// window's graph button (a 24 x 24 icon file), the pin list's two 16 x 16
// icons of an input filtered or not, and the two cursors over the curve
// editor's points and over its curve (the latter also over the THC graph's
// plot, which takes the same cursor). Run it when the drawing changes:
//   veltra-draw-artwork src/resources
#include <cairo.h>
// libjpeg's header needs the standard declarations first.
#include <cstdio>

#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLogoWidth = 525;
constexpr int kLogoHeight = 140;
constexpr int kLogoQuality = 92;
constexpr int kCursorSize = 32;
constexpr int kGraphIconSize = 24;
constexpr int kPinIconSize = 16;

void SetColour(cairo_t* cr, unsigned rgb, double alpha = 1.0) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

void Arrow(cairo_t* cr, double fromX, double fromY, double toX, double toY) {
  const double angle = std::atan2(toY - fromY, toX - fromX);
  cairo_move_to(cr, fromX, fromY);
  cairo_line_to(cr, toX - 7 * std::cos(angle), toY - 7 * std::sin(angle));
  cairo_stroke(cr);
  cairo_move_to(cr, toX, toY);
  cairo_line_to(cr, toX - 11 * std::cos(angle - 0.45), toY - 11 * std::sin(angle - 0.45));
  cairo_line_to(cr, toX - 11 * std::cos(angle + 0.45), toY - 11 * std::sin(angle + 0.45));
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Text(cairo_t* cr, const char* text, double x, double y, double size, bool bold, double spacing) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  for (const char* c = text; *c; ++c) {
    const char letter[2] = {*c, '\0'};
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, letter);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, letter, &extents);
    x += extents.x_advance + spacing;
  }
}

// A dark blue band, an emblem of three axes in a ring, the name, the line
// of what it is, a velocity profile behind them and a train of step pulses.
void DrawLogo(cairo_t* cr) {
  cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, kLogoWidth, kLogoHeight);
  cairo_pattern_add_color_stop_rgb(band, 0.0, 0x0B / 255.0, 0x1E / 255.0, 0x33 / 255.0);
  cairo_pattern_add_color_stop_rgb(band, 1.0, 0x17 / 255.0, 0x4A / 255.0, 0x75 / 255.0);
  cairo_set_source(cr, band);
  cairo_paint(cr);
  cairo_pattern_destroy(band);

  // The velocity profile of one move: accelerate, cruise, decelerate.
  SetColour(cr, 0xF39C12, 0.35);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 140, 124);
  cairo_line_to(cr, 200, 30);
  cairo_line_to(cr, 440, 30);
  cairo_line_to(cr, 500, 124);
  cairo_stroke(cr);

  // Step pulses.
  SetColour(cr, 0x6FB3E8);
  cairo_set_line_width(cr, 2);
  double x = 300;
  cairo_move_to(cr, x, 128);
  for (int pulse = 0; pulse < 12; ++pulse) {
    cairo_line_to(cr, x, 120);
    cairo_line_to(cr, x + 6, 120);
    cairo_line_to(cr, x + 6, 128);
    x += 16 - pulse * 0.6;
    cairo_line_to(cr, x, 128);
  }
  cairo_stroke(cr);

  // The emblem: X, Y and Z in an orange ring.
  const double cx = 70;
  const double cy = 70;
  SetColour(cr, 0xF39C12);
  cairo_set_line_width(cr, 5);
  cairo_arc(cr, cx, cy, 50, 0, 2 * M_PI);
  cairo_stroke(cr);
  SetColour(cr, 0xFFFFFF);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  Arrow(cr, cx - 14, cy + 14, cx + 34, cy + 14);
  Arrow(cr, cx - 14, cy + 14, cx - 14, cy - 34);
  Arrow(cr, cx - 14, cy + 14, cx + 16, cy - 16);
  Text(cr, "X", cx + 22, cy + 34, 13, true, 0);
  Text(cr, "Y", cx - 34, cy - 20, 13, true, 0);
  Text(cr, "Z", cx + 18, cy - 22, 13, true, 0);

  SetColour(cr, 0xFFFFFF);
  Text(cr, "VELTRA", 140, 88, 74, true, 3);
  SetColour(cr, 0x9FC7E8);
  Text(cr, "ETHERNET MOTION CONTROL", 144, 114, 15, false, 3.2);
}

// A white hand with a black outline, the index finger pointing up.
void DrawHand(cairo_t* cr) {
  auto shapes = [cr] {
    auto finger = [cr](double left, double top, double bottom) {
      const double radius = 2.5;
      cairo_new_sub_path(cr);
      cairo_arc(cr, left + radius, top + radius, radius, M_PI, 2 * M_PI);
      cairo_line_to(cr, left + 2 * radius, bottom);
      cairo_line_to(cr, left, bottom);
      cairo_close_path(cr);
    };
    finger(5, 1, 18);    // index
    finger(10, 9, 18);   // middle
    finger(15, 10, 18);  // ring
    finger(20, 12, 19);  // little
    // The thumb, leaning out of the palm.
    cairo_save(cr);
    cairo_translate(cr, 8.5, 26);
    cairo_rotate(cr, -0.7);
    finger(-2.5, -9, 0);
    cairo_restore(cr);
    // The palm, rounded below.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 5, 16);
    cairo_line_to(cr, 25, 16);
    cairo_line_to(cr, 25, 24);
    cairo_curve_to(cr, 25, 29, 22, 31, 18, 31);
    cairo_line_to(cr, 11, 31);
    cairo_curve_to(cr, 8, 31, 5, 28, 5, 24);
    cairo_close_path(cr);
  };
  // The outline is what the white fill leaves of a wide black stroke.
  shapes();
  SetColour(cr, 0x000000);
  cairo_set_line_width(cr, 2.2);
  cairo_stroke(cr);
  shapes();
  SetColour(cr, 0xFFFFFF);
  cairo_fill(cr);
  // Where the fingers meet.
  SetColour(cr, 0x000000);
  cairo_set_line_width(cr, 1);
  for (double x : {10.5, 15.5, 20.5}) {
    cairo_move_to(cr, x, 13);
    cairo_line_to(cr, x, 18);
  }
  cairo_stroke(cr);
}

bool WriteJpeg(cairo_surface_t* surface, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = kLogoWidth;
  info.image_height = kLogoHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kLogoQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> row(kLogoWidth * 3);
  while (info.next_scanline < info.image_height) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + info.next_scanline * stride);
    for (int x = 0; x < kLogoWidth; ++x) {
      row[3 * x] = static_cast<unsigned char>(pixels[x] >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(pixels[x] >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(pixels[x]);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A cursor or icon file of one 32-bit image with alpha: the directory (a
// cursor's entry holds its hot spot where an icon's holds its planes and
// bits), the bitmap header (twice the height, for the mask), the pixels
// bottom row first and the AND mask.
struct Hotspot {
  int x;
  int y;
};
bool WriteIconFile(cairo_surface_t* surface, int size, const Hotspot* cursorHotspot, const std::string& path) {
  const int maskStride = (size / 8 + 3) / 4 * 4;
  const auto imageBytes = static_cast<std::uint32_t>(40 + size * size * 4 + size * maskStride);
  std::string file;
  Put16(file, 0);
  Put16(file, cursorHotspot ? 2 : 1);
  Put16(file, 1);
  file += static_cast<char>(size);
  file += static_cast<char>(size);
  file += '\0';
  file += '\0';
  Put16(file, cursorHotspot ? cursorHotspot->x : 1);
  Put16(file, cursorHotspot ? cursorHotspot->y : 32);
  Put32(file, imageBytes);
  Put32(file, 22);
  Put32(file, 40);
  Put32(file, size);
  Put32(file, size * 2);
  Put16(file, 1);
  Put16(file, 32);
  for (int field = 0; field < 6; ++field) Put32(file, 0);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto pixel = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]; };
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      // Cairo keeps colours multiplied by alpha; the file does not.
      const std::uint32_t argb = pixel(x, y);
      const std::uint32_t alpha = argb >> 24;
      auto plain = [&](int shift) { return alpha ? ((argb >> shift) & 0xFF) * 255 / alpha : 0u; };
      file += static_cast<char>(plain(0));
      file += static_cast<char>(plain(8));
      file += static_cast<char>(plain(16));
      file += static_cast<char>(alpha);
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    for (int byte = 0; byte < maskStride; ++byte) {
      unsigned bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = byte * 8 + bit;
        if (x >= size || (pixel(x, y) >> 24) == 0) bits |= 0x80u >> bit;
      }
      file += static_cast<char>(bits);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << file;
  return static_cast<bool>(out.flush());
}

// The graph button: a voltage trace rising to its level on a small plot,
// with its reference line, in the graph window's own colours.
void DrawGraphIcon(cairo_t* cr) {
  cairo_rectangle(cr, 1.5, 1.5, 21, 21);
  SetColour(cr, 0xABC7FF);
  cairo_fill_preserve(cr);
  SetColour(cr, 0x3050A0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColour(cr, 0x00C800);
  cairo_move_to(cr, 2, 9.5);
  cairo_line_to(cr, 22, 9.5);
  cairo_stroke(cr);
  SetColour(cr, 0x000000);
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, 3, 20);
  cairo_line_to(cr, 6, 19);
  cairo_curve_to(cr, 8, 18, 8, 8, 10, 8);
  cairo_line_to(cr, 12, 11);
  cairo_line_to(cr, 14, 8);
  cairo_line_to(cr, 16, 11);
  cairo_line_to(cr, 18, 9);
  cairo_line_to(cr, 21, 10);
  cairo_stroke(cr);
  SetColour(cr, 0xFF0000);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 18.5, 3);
  cairo_line_to(cr, 18.5, 21);
  cairo_stroke(cr);
}

// An input filtered: a green tick in a box; not filtered: an empty grey box.
void DrawPinIcon(cairo_t* cr, bool enabled) {
  cairo_rectangle(cr, 1.5, 1.5, 13, 13);
  SetColour(cr, 0xFFFFFF);
  cairo_fill_preserve(cr);
  SetColour(cr, enabled ? 0x1E6E1E : 0xA0A0A0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (!enabled) return;
  SetColour(cr, 0x1E9E1E);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, 4, 8.5);
  cairo_line_to(cr, 7, 11.5);
  cairo_line_to(cr, 12.5, 4.5);
  cairo_stroke(cr);
}

// Over a point: four arrows to drag it; over the curve: a cross with a small
// plus, to add one. Black with a white edge, hot spot in the middle.
void DrawCurveCursor(cairo_t* cr, bool overPoint) {
  const double c = 15.5;
  auto shape = [&] {
    cairo_move_to(cr, c, 3);
    cairo_line_to(cr, c, 28);
    cairo_move_to(cr, 3, c);
    cairo_line_to(cr, 28, c);
    if (overPoint) {
      for (int turn = 0; turn < 4; ++turn) {
        const double angle = turn * M_PI / 2;
        const double tipX = c + 13 * std::cos(angle);
        const double tipY = c + 13 * std::sin(angle);
        cairo_move_to(cr, tipX + 4 * std::cos(angle + 2.4), tipY + 4 * std::sin(angle + 2.4));
        cairo_line_to(cr, tipX, tipY);
        cairo_line_to(cr, tipX + 4 * std::cos(angle - 2.4), tipY + 4 * std::sin(angle - 2.4));
      }
    } else {
      cairo_move_to(cr, 22, 6);
      cairo_line_to(cr, 28, 6);
      cairo_move_to(cr, 25, 3);
      cairo_line_to(cr, 25, 9);
    }
  };
  shape();
  SetColour(cr, 0xFFFFFF);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  shape();
  SetColour(cr, 0x000000);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Draws one picture into a transparent surface and writes it.
template <typename Draw>
bool WriteDrawn(Draw draw, int size, const Hotspot* cursorHotspot, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  const bool written = WriteIconFile(surface, size, cursorHotspot, path);
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veltra-draw-artwork <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];

  cairo_surface_t* logo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kLogoWidth, kLogoHeight);
  cairo_t* cr = cairo_create(logo);
  DrawLogo(cr);
  cairo_destroy(cr);
  const bool logoWritten = WriteJpeg(logo, folder + "/logo.jpg");
  cairo_surface_destroy(logo);

  // The tip of the pointing finger; the middle of the curve cursors.
  const Hotspot fingerTip{7, 1};
  const Hotspot middle{15, 15};
  const bool othersWritten =
      WriteDrawn(DrawHand, kCursorSize, &fingerTip, folder + "/link_hand.cur") &&
      WriteDrawn(DrawGraphIcon, kGraphIconSize, nullptr, folder + "/graph_button.ico") &&
      WriteDrawn([](cairo_t* c) { DrawPinIcon(c, true); }, kPinIconSize, nullptr, folder + "/pin_enabled.ico") &&
      WriteDrawn([](cairo_t* c) { DrawPinIcon(c, false); }, kPinIconSize, nullptr, folder + "/pin_disabled.ico") &&
      WriteDrawn([](cairo_t* c) { DrawCurveCursor(c, true); }, kCursorSize, &middle, folder + "/curve_point.cur") &&
      WriteDrawn([](cairo_t* c) { DrawCurveCursor(c, false); }, kCursorSize, &middle, folder + "/curve_line.cur");

  if (!logoWritten || !othersWritten) {
    std::fprintf(stderr, "veltra-draw-artwork: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
