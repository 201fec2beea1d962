// The sky picture's texels: the buffer layout the texture upload reads.
#pragma once

#include <cstdint>

#include "Bitmap.h"

// Copies the top-left n x n pixels of the picture (white where it is smaller) into
// n * n * 3 bytes of red, green and blue. Texel (x, y) starts at byte (x * n + y) * 3:
// a row of the buffer is a column of the picture.
void CopyTexels(const TBitmap& sky, std::uint8_t* texels, int n);
