// compare_pictures WINDOW.xwd FRAME.png MAX_MEAN MAX_SHARE
// Compares a window's dump (xwd, 24-bit TrueColor or DirectColor) with a
// PNG of the same size: the mean difference per channel (0..255) and the
// share of pixels where some channel differs by more than 48. Prints both;
// exits 0 when neither is above its bound, 1 when one is, 2 when a file
// cannot be read or the sizes differ.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row by row from the top
};

uint32_t BigEndian(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// The X window dump: a header of 25 big-endian words, the window name, the
// colour map, then the pixels.
bool ReadXwd(const char* path, Picture& out, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return why = "no window dump", false;
  auto word = [&](int i) { return BigEndian(d, static_cast<size_t>(i) * 4); };
  const uint32_t headerBytes = word(0), format = word(2), width = word(4), height = word(5), byteOrder = word(7),
                 bitsPerPixel = word(11), bytesPerLine = word(12), redMask = word(14), greenMask = word(15),
                 blueMask = word(16), colours = word(19);
  if (format != 2 || bitsPerPixel != 32) return why = "not a 32-bit ZPixmap dump", false;
  const size_t pixels = size_t{headerBytes} + size_t{colours} * 12;
  if (d.size() < pixels + size_t{bytesPerLine} * height) return why = "a cut window dump", false;
  auto channel = [](uint32_t value, uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<uint8_t>((value >> shift) & mask);
  };
  out.width = width;
  out.height = height;
  out.rgb.resize(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = pixels + size_t{y} * bytesPerLine + size_t{x} * 4;
      const uint32_t v = byteOrder ? BigEndian(d, at)
                                   : uint32_t{d[at + 3]} << 24 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 1]} << 8 | d[at];
      uint8_t* p = &out.rgb[(size_t{y} * width + x) * 3];
      p[0] = channel(v, redMask);
      p[1] = channel(v, greenMask);
      p[2] = channel(v, blueMask);
    }
  return true;
}

bool ReadPng(const char* path, Picture& out, std::string& why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return why = image.message, false;
  image.format = PNG_FORMAT_RGB;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return why = image.message, false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: compare_pictures WINDOW.xwd FRAME.png MAX_MEAN MAX_SHARE\n");
    return 2;
  }
  Picture window, frame;
  std::string why;
  if (!ReadXwd(argv[1], window, why) || !ReadPng(argv[2], frame, why)) {
    std::fprintf(stderr, "compare_pictures: %s\n", why.c_str());
    return 2;
  }
  if (window.width != frame.width || window.height != frame.height) {
    std::fprintf(stderr, "compare_pictures: the window is %ux%u, the frame %ux%u\n", window.width, window.height,
                 frame.width, frame.height);
    return 2;
  }
  double sum = 0;
  size_t differing = 0;
  for (size_t i = 0; i < window.rgb.size(); i += 3) {
    int most = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int{window.rgb[i + c]} - int{frame.rgb[i + c]});
      sum += d;
      most = std::max(most, d);
    }
    if (most > 48) ++differing;
  }
  const double mean = sum / static_cast<double>(window.rgb.size());
  const double share = static_cast<double>(differing) / static_cast<double>(window.rgb.size() / 3);
  std::printf("mean difference %.3f, pixels differing %.4f\n", mean, share);
  return mean <= std::atof(argv[3]) && share <= std::atof(argv[4]) ? 0 : 1;
}
