// How long start-up spends on a 1024 x 1024 sky: decoding the 3 MB Sky.bmp, and
// copying its pixels into the texel buffer that the texture upload reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Fixtures.h"
#include "Texels.h"

namespace {

constexpr int kSide = 1024;

// A 24-bit sky of kSide x kSide pixels, bottom-up as a paint program saves it, in
// a file that lives as long as the benchmark.
class SkyFile {
 public:
  SkyFile()
      : path_(std::filesystem::temp_directory_path() /
              ("skyturn-bench-" + std::to_string(::getpid()) + ".bmp")) {
    WriteBmp24(path_.string(), kSide, kSide, [](int x, int y) {
      return static_cast<FixtureColour>((x * 7 + y * 13) & 0xFFFFFF);
    });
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
