// The default sky picture's file: a 24-bit uncompressed BMP.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

// BITMAPFILEHEADER + BITMAPINFOHEADER, then bottom-up BGR rows padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp(const Image& image);
