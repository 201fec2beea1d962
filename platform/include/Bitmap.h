// A bitmap picture loaded from a BMP file, read one pixel at a time.
//
// Any BMP that Qt's reader accepts loads: 1, 4, 8, 16, 24 and 32 bits per pixel,
// palettes, RLE, bottom-up and top-down. Other files, truncated ones and absurd
// sizes are rejected before anything large is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Graphics.h"

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();

  // Raises EFOpenError ("Cannot open file <name>") when the file cannot be
  // opened, EInvalidGraphic ("Bitmap image is not valid") when it is no bitmap.
  void LoadFromFile(const std::string& name);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Frees the pixels once nothing needs them any more; the size stays.
  void FreeImage();

  // The colour at (x, y), red in the lowest byte; clInvalid outside the picture,
  // and everywhere once the pixels are freed.
  TColor Pixel(int x, int y) const {
    if (!rows_ || x < 0 || y < 0 || x >= width_ || y >= height_) return clInvalid;
    const std::uint32_t argb =
        rows_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x)];
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
  }

 private:
  struct Image;
  std::unique_ptr<Image> image_;
  const std::uint32_t* rows_ = nullptr;
  std::size_t stride_ = 0;  // in pixels
  int width_ = 0;
  int height_ = 0;
};
