// The whole night sky: the diffuse light and the stars, at any size.
#pragma once

#include "Image.h"

// The sky as a size x size linear-light image. Positions are in unit coordinates, so a smaller
// size shows the same sky at a lower resolution.
Image RenderSky(int size);
