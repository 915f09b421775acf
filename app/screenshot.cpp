/*
 * Converts between RGBA pixels in memory and PNG files. Writing uses libpng's row interface, with
 * WritePng owning the file, the structs and the row table while WriteImage makes the calls that
 * may jump; reading uses the simplified png_image interface.
 */
#include "app/screenshot.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

// libpng reports its errors by a long jump back here, so nothing in this
// function owns memory.
bool WriteImage(png_structp png, png_infop info, FILE* file, png_bytep* rows, uint32_t width, uint32_t height) {
  // setjmp returns 0 when first called and nonzero when libpng jumps back, so it has to come
  // before the other libpng calls here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
              std::string& error) {
  // The product is taken in size_t, so large sides do not wrap at 32 bits; a 2 x 2 picture needs
  // 16 bytes.
  if (rgba.size() != size_t{width} * height * 4 || width == 0 || height == 0) {
    error = "no picture to write";
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    error = "cannot write \"" + path + "\"";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is also null when png is, so one test covers both failures.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng cannot start";
    return false;
  }
  std::vector<png_bytep> rows(height);
  // The rows point into rgba without copying; at width 640, row 2 starts at byte 5120.
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + size_t{y} * width * 4);
  const bool written = WriteImage(png, info, file.get(), rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  if (!written) error = "libpng failed writing \"" + path + "\"";
  return written;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
             std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read \"" + path + "\": " + image.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, which depends on the format: 100 x 50 in RGBA gives 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = "cannot read \"" + path + "\": " + image.message;
    png_image_free(&image);
    return false;
  }
  width = image.width;
  height = image.height;
  return true;
}
