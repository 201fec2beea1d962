// Random numbers and value noise, bit for bit the same everywhere: the picture must
// be the same bytes on every machine, so the library's engines and distributions
// (not specified bit for bit) are not used.
#pragma once

#include <cstdint>

// Everything in the picture comes from this one seed.
inline constexpr std::uint64_t kSeed = 0x5C17'7E2A'0D15'EA5EULL;

// splitmix64's output function: a strong 64-bit mixer, also used to hash noise lattice points.
constexpr std::uint64_t Mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// splitmix64.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() { return Mix64(state_ += 0x9E3779B97F4A7C15ULL); }
  // Uniform in [0, 1), 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Standard normal by Box-Muller; the second value is dropped to keep the state simple.
  double Gaussian();

 private:
  std::uint64_t state_;
};

// Noise layers, one per independent pattern.
enum Layer : std::uint64_t {
  kSkyLayer = 1,
  kWanderLayer,
  kWidthLayer,
  kCloudLayer,
  kRiftLayer,
  kRiftEdgeLayer,
  kDustLayer,
  kDitherLayer,
};

// Fractal sum of value noise, normalised to about [0, 1].
double Fractal(double x, double y, int octaves, std::uint64_t layer);
