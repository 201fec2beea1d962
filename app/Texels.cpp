#include "Texels.h"

#include <algorithm>
#include <cstddef>

// The copy walks the picture in square tiles so that the rows it reads and the
// columns it writes both stay in the cache.
void CopyTexels(const TBitmap& sky, std::uint8_t* texels, int n) {
  constexpr int kTile = 32;
  const auto side = static_cast<std::size_t>(n);
  for (int x0 = 0; x0 < n; x0 += kTile) {
    for (int y0 = 0; y0 < n; y0 += kTile) {
      const int yEnd = std::min(y0 + kTile, n);
      const int xEnd = std::min(x0 + kTile, n);
      for (int y = y0; y < yEnd; ++y) {
        for (int x = x0; x < xEnd; ++x) {
          const TColor c = sky.Pixel(x, y);
          std::uint8_t* texel =
              texels + (static_cast<std::size_t>(x) * side + static_cast<std::size_t>(y)) * 3;
          texel[0] = c & 0xFF;
          texel[1] = (c >> 8) & 0xFF;
          texel[2] = (c >> 16) & 0xFF;
        }
      }
    }
  }
}
