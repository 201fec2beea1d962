// How long start-up spends on a 1024 x 1024 sky: decoding the 3 MB Sky.bmp, and
// copying its pixels into the texel buffer that the texture upload reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Texels.h"

namespace {

constexpr int kSide = 1024;

void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 24-bit sky of kSide x kSide pixels, bottom-up as a paint program saves it, in
// a file that lives as long as the benchmark.
class SkyFile {
 public:
  SkyFile()
      : path_(std::filesystem::temp_directory_path() /
              ("skyturn-bench-" + std::to_string(::getpid()) + ".bmp")) {
    const int rowBytes = kSide * 3;
    std::string bmp = "BM";
    for (const auto [value, bytes] : {std::pair{54 + rowBytes * kSide, 4},
                                      {0, 4},
                                      {54, 4},
                                      {40, 4},
                                      {kSide, 4},
                                      {kSide, 4},
                                      {1, 2},
                                      {24, 2},
                                      {0, 4},
                                      {rowBytes * kSide, 4},
                                      {2835, 4},
                                      {2835, 4},
                                      {0, 4},
                                      {0, 4}}) {
      Put(bmp, value, bytes);
    }
    for (int row = 0; row < kSide; ++row) {
      for (int x = 0; x < kSide; ++x) Put(bmp, (x * 7 + row * 13) & 0xFFFFFF, 3);
    }
    std::ofstream(path_, std::ios::binary) << bmp;
  }
  ~SkyFile() { std::filesystem::remove(path_); }

  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

const SkyFile& Sky() {
  static const SkyFile sky;
  return sky;
}

void BM_LoadSky(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap bmp;
    bmp.LoadFromFile(Sky().Path());
    benchmark::DoNotOptimize(bmp.Pixel(0, 0));
  }
}
BENCHMARK(BM_LoadSky)->Unit(benchmark::kMillisecond);

void BM_CopyTexels(benchmark::State& state) {
  TBitmap bmp;
  bmp.LoadFromFile(Sky().Path());
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kSide) * kSide * 3);
  for (auto _ : state) {
    CopyTexels(bmp, texels.data(), kSide);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyTexels)->Unit(benchmark::kMillisecond);

// Both, as start-up does them.
void BM_LoadAndCopySky(benchmark::State& state) {
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kSide) * kSide * 3);
  for (auto _ : state) {
    TBitmap bmp;
    bmp.LoadFromFile(Sky().Path());
    CopyTexels(bmp, texels.data(), kSide);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadAndCopySky)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
