// The picture in the making: linear-light colours, unit coordinates, a square image,
// and the sRGB bytes it is written out as.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Linear-light colour.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

// A point in unit coordinates: 0..1 across the picture, x right, y down, like pixels.
struct Point {
  double x, y;
};

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }

inline double SmoothStep(double edge0, double edge1, double v) {
  const double t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

inline double SrgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline double LinearToSrgb(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

inline Rgb Scale(const Rgb& c, double k) { return {c.r * k, c.g * k, c.b * k}; }

inline Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

inline double Luminance(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Row-major index of (x, y) in a grid `width` wide; also the element count of `y` rows.
inline std::size_t Index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// A square linear-light image. Row 0 is the top.
class Image {
 public:
  explicit Image(int size) : size_(size), pixels_(Index(0, size, size)) {}

  int Size() const { return size_; }
  Rgb& At(int x, int y) { return pixels_[Index(x, y, size_)]; }
  const Rgb& At(int x, int y) const { return pixels_[Index(x, y, size_)]; }

 private:
  int size_;
  std::vector<Rgb> pixels_;
};

// The sRGB byte of one channel (0 red, 1 green, 2 blue) of pixel (x, y), with a
// deterministic half-step dither so the dark gradients do not band.
std::uint8_t EncodeSrgb(double linear, int x, int y, int channel);
