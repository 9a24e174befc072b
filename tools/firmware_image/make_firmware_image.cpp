// make-firmware-image: the build-time tool that makes the plugin's firmware
// image resource, or checks a real image given instead.
//
//   make-firmware-image substitute <image> [version]   a substitute image that starts that
//                                                      version (default: the one the plugin requires)
//   make-firmware-image check <given> <image>          <given>'s CRC checked, then copied to <image>
//   make-firmware-image embed <file> <source.cpp> [name]  a file (the image, by default named
//                                                        kFirmwareImage) as a C++ array, for a module
//                                                        that registers its resources when it loads
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "link/firmware_image.h"
#include "ops/reset.h"
#include "substitute_image.h"

namespace {

using veltra::firmware_image::kVersionSize;

// Gives nothing when the file cannot be opened or reading fails badly; an empty file gives an
// empty image.
std::optional<std::vector<std::byte>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this a vector built from two iterators rather than a function
  // declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::vector<std::byte> image(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) image[i] = static_cast<std::byte>(bytes[i]);
  return image;
}

bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  out.close();
  // The stream state after close reflects a failure to open, to write or to flush.
  return static_cast<bool>(out);
}

// WriteFile takes a string, so the bytes are copied into one unchanged.
std::string AsText(const std::vector<std::byte>& bytes) {
  std::string text(bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<char>(bytes[i]);
  return text;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "make-firmware-image: %s\n", message.c_str());
  return 1;
}

int Substitute(const std::string& path, const std::string& version) {
  // kVersionSize holds five characters and the zero byte: "1.2.3" is accepted, "1.2.34" is not.
  if (version.empty() || version.size() >= kVersionSize) return Fail("the version must have 1 to 5 characters");
  if (!WriteFile(path, AsText(veltra::firmware_image::MakeSubstituteImage(version)))) {
    return Fail("cannot write " + path);
  }
  return 0;
}

int Check(const std::string& given, const std::string& path) {
  const auto image = ReadFile(given);
  if (!image) return Fail("cannot read the firmware image " + given);
  // An image that FirmwarePayload rejects is not copied; an accepted one is written byte for byte.
  if (!veltra::link::FirmwarePayload(*image)) {
    return Fail("the firmware image " + given + " is damaged: its last two bytes are not the CRC-16/XMODEM " +
                "(little-endian) of the bytes before them");
  }
  if (!WriteFile(path, AsText(*image))) return Fail("cannot write " + path);
  return 0;
}

int Embed(const std::string& filePath, const std::string& path, const std::string& name) {
  const auto bytes = ReadFile(filePath);
  if (!bytes) return Fail("cannot read " + filePath);
  // The extern declarations come before the const definitions so that the array and its size get
  // external linkage and the loading module can see them.
  std::string source =
      "// Made by make-firmware-image from " + std::filesystem::path(filePath).filename().string() +
      ": the module registers it when it loads.\n"
      "#include <cstddef>\n\n"
      "namespace veltra::resources {\n\n"
      "extern const unsigned char " + name + "[];\n"
      "extern const std::size_t " + name + "Size;\n\n"
      "const unsigned char " + name + "[] = {";
  // Each byte takes at most four characters, "255,", plus a separator.
  source.reserve(source.size() + bytes->size() * 5 + 200);
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    // Twenty-four values to a line, each on an indented line.
    source += (i % 24 == 0) ? "\n    " : " ";
    source += std::to_string(std::to_integer<unsigned>((*bytes)[i]));
    source += ',';
  }
  source += "\n};\nconst std::size_t " + name + "Size = sizeof " + name + ";\n\n}  // namespace veltra::resources\n";
  if (!WriteFile(path, source)) return Fail("cannot write " + path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // args leaves out the program name, so args[0] is the verb.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 2 || args.size() == 3) && args[0] == "substitute") {
    // Without a version the image starts the one in ops::kRequiredFirmware.
    return Substitute(args[1], args.size() == 3 ? args[2] : std::string(veltra::ops::kRequiredFirmware.data()));
  }
  if (args.size() == 3 && args[0] == "check") return Check(args[1], args[2]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "embed") {
    return Embed(args[1], args[2], args.size() == 4 ? args[3] : "kFirmwareImage");
  }
  // Any other verb or argument count prints the usage and exits with 1.
  return Fail("usage: make-firmware-image substitute <image> [version] | check <given> <image> | "
              "embed <file> <source.cpp> [name]");
}
