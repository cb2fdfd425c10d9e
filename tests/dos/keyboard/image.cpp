/*
 * Turns the output of `xwd` into an Image and an Image into a PPM. ReadXwd decodes the header into
 * an array indexed by XwdField, checks it against the number of bytes at hand, and only then fills
 * `out`, so a refused dump leaves `out` as it was. Each pixel is gathered as one number in the
 * dump's byte order, then split by the three colour masks through Channel.
 */
#include "image.h"

namespace kb {
namespace {

// The header's fields, each a 32-bit big-endian number, in file order.
enum XwdField {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColorCount,
  kFieldCount = 25,
};
constexpr uint32_t kZPixmap = 2;
constexpr size_t kColorEntrySize = 12;

uint32_t BigEndian(const std::string& b, size_t at) {
  // The step through uint8_t matters where char is signed: without it a byte such as 0x80 would
  // extend its sign over the higher bytes. The caller makes sure that at + 3 is inside the string.
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

// A colour channel under `mask`, scaled to 8 bits.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // With an empty mask the loop below would find no set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t top = mask >> shift;
  const uint32_t v = (value & mask) >> shift;
  // Mask 0xF800 gives shift 11 and top 31, so a field of 16 becomes 16 * 255 / 31 = 131 and a full
  // 31 becomes 255.
  return top == 0xFF ? v : v * 255 / top;
}

}  // namespace

bool ReadXwd(const std::string& bytes, Image* out, std::string* error) {
  if (bytes.size() < kFieldCount * 4) {
    *error = "not an XWD image (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  uint32_t h[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) h[i] = BigEndian(bytes, static_cast<size_t>(i) * 4);
  if (h[kFileVersion] != 7 || h[kPixmapFormat] != kZPixmap) {
    *error = "unsupported XWD image (version " + std::to_string(h[kFileVersion]) + ", format " +
             std::to_string(h[kPixmapFormat]) + ")";
    return false;
  }
  const uint32_t bpp = h[kBitsPerPixel];
  if (bpp != 24 && bpp != 32) {
    *error = "unsupported XWD image: " + std::to_string(bpp) + " bits a pixel";
    return false;
  }
  const size_t width = h[kPixmapWidth], height = h[kPixmapHeight], line = h[kBytesPerLine];
  const size_t data = static_cast<size_t>(h[kHeaderSize]) + h[kColorCount] * kColorEntrySize;
  const size_t bytesPerPixel = bpp / 8;
  // The last row need not carry its padding, so it counts with its pixels alone.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
      line < width * bytesPerPixel ||
      data + line * (height - 1) + width * bytesPerPixel > bytes.size()) {
    *error = "truncated XWD image";
    return false;
  }
  const bool msbFirst = h[kByteOrder] == 1;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.resize(width * height);
  for (size_t y = 0; y < height; ++y) {
    const unsigned char* row =
        reinterpret_cast<const unsigned char*>(bytes.data()) + data + y * line;
    for (size_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * bytesPerPixel;
      uint32_t v = 0;
      for (size_t i = 0; i < bytesPerPixel; ++i) {
        // Either way the most significant byte comes first: least-first bytes 33 22 11 00 give
        // 0x00112233.
        const unsigned char byte = msbFirst ? p[i] : p[bytesPerPixel - 1 - i];
        v = v << 8 | byte;
      }
      out->pixels[y * width + x] =
          Channel(v, h[kRedMask]) << 16 | Channel(v, h[kGreenMask]) << 8 | Channel(v, h[kBlueMask]);
    }
  }
  return true;
}

std::string ToPpm(const Image& image) {
  std::string out =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  out.reserve(out.size() + image.pixels.size() * 3);
  for (uint32_t p : image.pixels) {
    out.push_back(static_cast<char>(p >> 16));
    out.push_back(static_cast<char>(p >> 8));
    out.push_back(static_cast<char>(p));
  }
  return out;
}

}  // namespace kb
