// The icon's file: an 8-bit RGBA PNG, written with no library (stored deflate blocks).
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

// alpha holds each pixel's coverage 0..1, row by row.
std::vector<std::uint8_t> EncodePng(const Image& image, const std::vector<double>& alpha);
