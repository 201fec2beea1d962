#include "Noise.h"

#include <cmath>
#include <numbers>

#include "Image.h"

double Random::Gaussian() {
  const double u = 1.0 - Uniform();  // (0, 1], so the log is finite
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * Uniform());
}

namespace {

// A lattice value in [0, 1) for integer point (x, y); `key` selects an independent pattern.
double LatticeValue(std::int64_t x, std::int64_t y, std::uint64_t key) {
  const std::uint64_t h = (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^
                          (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL) ^ key;
  return static_cast<double>(Mix64(h) >> 11) * 0x1.0p-53;
}

// Quintic fade: continuous slope and curvature, so no creases show at lattice lines.
double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double ValueNoise(double x, double y, std::uint64_t key) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = Fade(x - fx);
  const double ty = Fade(y - fy);
  const double bottom = Lerp(LatticeValue(ix, iy, key), LatticeValue(ix + 1, iy, key), tx);
  const double top = Lerp(LatticeValue(ix, iy + 1, key), LatticeValue(ix + 1, iy + 1, key), tx);
  return Lerp(bottom, top, ty);
}

}  // namespace

// Each octave is rotated so the lattice axes of the octaves do not line up into a visible grid
// when the picture turns.
double Fractal(double x, double y, int octaves, std::uint64_t layer) {
  constexpr double kLacunarity = 2.03;
  constexpr double kGain = 0.52;
  constexpr double kCos = 0.8, kSin = 0.6;  // about 37 degrees per octave
  double sum = 0.0, amplitude = 1.0, total = 0.0;
  for (int octave = 0; octave < octaves; ++octave) {
    const std::uint64_t key = Mix64(kSeed + layer * 16 + static_cast<std::uint64_t>(octave));
    sum += amplitude * ValueNoise(x, y, key);
    total += amplitude;
    amplitude *= kGain;
    const double rx = kCos * x - kSin * y;
    const double ry = kSin * x + kCos * y;
    x = rx * kLacunarity + 17.3;
    y = ry * kLacunarity - 5.9;
  }
  return sum / total;
}
