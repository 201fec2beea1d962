// Loads each input as the sky picture and reads its pixels the way the program
// does. A file that is not a bitmap must be refused with the loader's two errors,
// never crash, hang or allocate without bound; a picture that loads must answer
// every pixel read, inside it with a colour and outside it with clInvalid.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "Bitmap.h"
#include "FuzzSupport.h"
#include "SysUtils.h"

namespace {

// The program copies at most this many pixels along each side (its larger sky).
constexpr int kSkySide = 1024;

void CheckPixel(const TBitmap& bitmap, int x, int y) {
  const bool inside = x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height();
  const TColor c = bitmap.Pixel(x, y);
  if (inside) {
    FUZZ_EXPECT((c >> 24) == 0);  // red, green and blue only
  } else {
    FUZZ_EXPECT(c == clInvalid);
  }
}

void CheckPixels(const TBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  FUZZ_EXPECT(w > 0 && h > 0);
  // Every edge of the picture and one step beyond it, and the far corner of what
  // the program copies, whatever the picture's size.
  const int xs[] = {INT_MIN, -1, 0, w / 2, w - 1, w, kSkySide - 1, INT_MAX};
  const int ys[] = {INT_MIN, -1, 0, h / 2, h - 1, h, kSkySide - 1, INT_MAX};
  for (const int x : xs) {
    for (const int y : ys) CheckPixel(bitmap, x, y);
  }
  // The whole last row and column, where a wrong stride or row count would read
  // past the pixel buffer.
  for (int x = 0; x < w && x < kSkySide; ++x) CheckPixel(bitmap, x, h - 1);
  for (int y = 0; y < h && y < kSkySide; ++y) CheckPixel(bitmap, w - 1, y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteInput("Sky.bmp", data, size);
  TBitmap bitmap;
  try {
    bitmap.LoadFromFile(path);
  } catch (const EInvalidGraphic&) {
    FUZZ_EXPECT(bitmap.Width() == 0 && bitmap.Height() == 0);
    return 0;
  } catch (const EFOpenError&) {
    FuzzFail("a file that exists could not be opened");
  }
  CheckPixels(bitmap);
  return 0;
}
