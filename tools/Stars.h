// The stars: a fixed list drawn from the seed (magnitudes as real star counts have
// them, naked-eye colours, places that crowd into the Milky Way), and how each is
// painted into an image of any size.
#pragma once

#include <vector>

#include "Image.h"
#include "MilkyWay.h"

struct Star {
  Point position;
  double magnitude;
  Rgb colour;  // luminance 1
};

// The star list depends only on the seed and the grid, so every size shows the same stars. The
// bright ones come first.
std::vector<Star> MakeStars(const DiffuseGrid& grid);

// Adds a gaussian of total light `light` centred at pixel coordinates (cx, cy).
void AddGaussian(Image& image, double cx, double cy, double sigma, const Rgb& light);

// Paints a star with the light it has at the image's size.
void PaintStar(Image& image, const Star& star);
