// ddsgen: writes one DDS file from the command line (see Usage).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/ddsgen/dds_writer.h"

namespace {

// Shown by --help on stdout and, through Fail, on stderr after each command-line error.
constexpr const char* kUsage =
    "usage: ddsgen [options] OUT.dds\n"
    "  --format NAME       DXGI format without its prefix (default R8G8B8A8_UNORM)\n"
    "  --size W[xH[xD]]    size in pixels (default 4x4)\n"
    "  --mips N            mip levels; 0 for the full chain (default 1)\n"
    "  --array N           array items, or cubes with --shape cube (default 1)\n"
    "  --shape S           1d, 2d, cube or 3d (default 2d)\n"
    "  --dx10              write the DX10 extension (default: the legacy pixel format)\n"
    "  --fill F            pattern, solid, checker, radial or vertical (default pattern)\n"
    "  --color R,G,B,A     the fill colour, 0..1; radial: the centre's, vertical: the top's (default 1,1,1,1)\n"
    "  --color2 R,G,B,A    the checker's other colour; radial: the rim's, vertical: the bottom's (default 0,0,0,1)\n"
    "  --cell N            checker squares in pixels (default 8)\n";

// Returns 2 so that main can hand the result straight back as the exit code of a bad command line;
// a failed write exits with 1 and prints no usage.
int Fail(const std::string& message) {
  std::fprintf(stderr, "ddsgen: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Takes digits only, so signs and spaces are refused. The limit of nine digits keeps the largest
// value, 999999999, inside uint32_t and std::stoul from throwing. Zero passes, and on failure
// `value` is left alone.
bool ParseCount(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  value = static_cast<uint32_t>(std::stoul(std::string(text)));
  return true;
}

// Cuts one number off the front per side: "64x32" sets width 64 and height 32 and leaves depth at
// 1. A failure can leave `d` partly filled, which is harmless as main then stops.
bool ParseSize(std::string_view text, ddsgen::DdsDesc& d) {
  uint32_t* sides[] = {&d.width, &d.height, &d.depth};
  // A side left out becomes 1, not main's default of 4, so "8" means 8x1x1.
  d.height = d.depth = 1;
  for (uint32_t* side : sides) {
    const size_t x = text.find('x');
    if (!ParseCount(text.substr(0, x), *side)) return false;
    if (x == std::string_view::npos) return true;
    text.remove_prefix(x + 1);
  }
  // Reached when an x follows the third number, as in "1x2x3x4".
  return false;
}

// The trailing %c detects leftovers: "1,0,0,1" converts 4 items and passes, "1,0,0,1z" converts 5
// and "1,0,0" only 3. The range of the numbers is not checked here.
bool ParseColor(const std::string& text, std::array<float, 4>& color) {
  char end = 0;
  return std::sscanf(text.c_str(), "%f,%f,%f,%f%c", &color[0], &color[1], &color[2], &color[3], &end) == 4;
}

}  // namespace

int main(int argc, char** argv) {
  ddsgen::DdsDesc desc;
  desc.width = desc.height = 4;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--dx10") {
      desc.dx10 = true;
      continue;
    }
    // Whatever does not start with two dashes is the output file, even a word with a single dash.
    if (arg.rfind("--", 0) != 0) {
      if (!out.empty()) return Fail("one output file only");
      out = arg;
      continue;
    }
    if (i + 1 >= argc) return Fail(arg + " needs a value");
    // Steps over the value, so it is not read as an option even when it starts with dashes.
    const std::string value = argv[++i];
    bool ok = true;
    // UNKNOWN is the sign of a refused name, so it can't be chosen as a format itself.
    if (arg == "--format") ok = (desc.format = ddsgen::FormatByName(value)) != gpu::Format::UNKNOWN;
    else if (arg == "--size") ok = ParseSize(value, desc);
    else if (arg == "--mips") ok = ParseCount(value, desc.mipLevels);
    else if (arg == "--array") ok = ParseCount(value, desc.arraySize);
    else if (arg == "--cell") ok = ParseCount(value, desc.cell);
    else if (arg == "--color") ok = ParseColor(value, desc.color);
    else if (arg == "--color2") ok = ParseColor(value, desc.color2);
    else if (arg == "--shape") {
      if (value == "1d") desc.shape = ddsgen::Shape::Texture1D;
      else if (value == "2d") desc.shape = ddsgen::Shape::Texture2D;
      else if (value == "cube") desc.shape = ddsgen::Shape::Cube;
      else if (value == "3d") desc.shape = ddsgen::Shape::Texture3D;
      else ok = false;
    } else if (arg == "--fill") {
      if (value == "pattern") desc.fill = ddsgen::Fill::Pattern;
      else if (value == "solid") desc.fill = ddsgen::Fill::Solid;
      else if (value == "checker") desc.fill = ddsgen::Fill::Checker;
      else if (value == "radial") desc.fill = ddsgen::Fill::Radial;
      else if (value == "vertical") desc.fill = ddsgen::Fill::Vertical;
      else ok = false;
    } else {
      return Fail("unknown option " + arg);
    }
    if (!ok) return Fail("bad value for " + arg + ": " + value);
  }
  if (out.empty()) return Fail("no output file");
  std::string error;
  if (!ddsgen::SaveDds(out, desc, &error)) {
    std::fprintf(stderr, "ddsgen: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
