// The diffuse light of the sky: the dark background with its airglow, and the Milky
// Way band with its star clouds, bulge and dust.
#pragma once

#include <vector>

#include "Image.h"

struct Diffuse {
  Rgb light;         // linear sky and Milky Way light
  double starField;  // 0..1, relative density of faint stars
};

// The diffuse light is sampled on a fixed grid in unit coordinates and interpolated: it changes
// slowly from pixel to pixel, the noise is the expensive part of the picture, and a grid that
// does not depend on the picture size keeps the sky (and the stars placed from it) the same at
// every size.
class DiffuseGrid {
 public:
  DiffuseGrid();

  // Bilinear interpolation at a unit-coordinate point.
  Diffuse At(Point p) const;

 private:
  static constexpr int kCells = 512;  // the finest noise detail is about 4 pixels at 1024

  Diffuse& Sample(int i, int j) { return samples_[Index(i, j, kCells + 1)]; }
  const Diffuse& Sample(int i, int j) const { return samples_[Index(i, j, kCells + 1)]; }

  std::vector<Diffuse> samples_;
};

// Fills the image with the grid's light, one sample at each pixel's centre.
void PaintDiffuse(Image& image, const DiffuseGrid& grid);
