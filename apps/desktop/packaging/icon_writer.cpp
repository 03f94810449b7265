// icon_writer OUT: the application icon in the hicolor theme's layout under
// OUT, drawn from the tray's cloud (icons/cloud.h), so that the menu, the
// tray and the package show one drawing:
//   OUT/hicolor/scalable/apps/<id>.svg   the shapes as vectors
//   OUT/hicolor/NxN/apps/<id>.png        the tray's own rendering at N pixels
// A build-time host tool; exits 1 with a line on standard error when a file
// cannot be written.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/icons/cloud.h"
#include "desktop/icons/render.h"

namespace {

constexpr const char* kIconName = "com.brackenvolts.drive";
constexpr unsigned kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr double kViewBox = 128.0;

std::string hex(drive::icons::Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// A shape is the set of points nearer than `outer` to its segment: a
// circle for a point, a round-capped stroke for a segment.
std::string svg() {
  using namespace drive::icons;
  const std::string fill = hex(kBlue);
  const auto at = [](float unit) { return static_cast<double>(unit) * kViewBox; };
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n";
  for (const Shape& s : kCloud) {
    char line[256];
    if (s.ax == s.bx && s.ay == s.by) {
      std::snprintf(line, sizeof line, "  <circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\"/>\n", at(s.ax), at(s.ay),
                    at(s.outer), fill.c_str());
    } else {
      std::snprintf(line, sizeof line,
                    "  <line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-width=\"%.2f\" "
                    "stroke-linecap=\"round\"/>\n",
                    at(s.ax), at(s.ay), at(s.bx), at(s.by), fill.c_str(), 2 * at(s.outer));
    }
    out += line;
  }
  return out + "</svg>\n";
}

bool write_png(const std::filesystem::path& file, unsigned size) {
  drive::icons::Image image = drive::icons::render(drive::icons::IconKind::Synced, size, false);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.bytes.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(size), static_cast<int>(size),
                                               static_cast<int>(size * 4), nullptr, nullptr);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "icon_writer: %s: %s\n", file.c_str(), error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_writer OUT\n");
    return 1;
  }
  const std::filesystem::path theme = std::filesystem::path(argv[1]) / "hicolor";
  std::error_code ec;
  const auto scalable = theme / "scalable" / "apps";
  std::filesystem::create_directories(scalable, ec);
  std::ofstream(scalable / (std::string(kIconName) + ".svg")) << svg();
  if (ec || !std::filesystem::exists(scalable / (std::string(kIconName) + ".svg"))) {
    std::fprintf(stderr, "icon_writer: cannot write under %s\n", scalable.c_str());
    return 1;
  }
  for (unsigned size : kSizes) {
    const auto folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(folder, ec);
    if (ec || !write_png(folder / (std::string(kIconName) + ".png"), size)) return 1;
  }
  return 0;
}
