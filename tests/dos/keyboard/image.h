// A screenshot of the DOSBox window: 24-bit colours, read from the X window
// dump format that `xwd` writes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kb {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row after row from the top left
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads the bytes of an XWD file (version 7, ZPixmap, 24 or 32 bits a pixel,
// either byte order, colour masks of TrueColor or DirectColor visuals). False
// with a reason in `error` for anything else.
bool ReadXwd(const std::string& bytes, Image* out, std::string* error);

// The image as a binary PPM (P6), which ImageMagick turns into a PNG.
std::string ToPpm(const Image& image);

}  // namespace kb
