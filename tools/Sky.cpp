/*
 * Paints the diffuse light first, because it overwrites pixels while stars add.
 */
#include "Sky.h"

#include "MilkyWay.h"
#include "Stars.h"

Image RenderSky(int size) {
  const DiffuseGrid grid;
  Image image(size);
  PaintDiffuse(image, grid);
  for (const Star& star : MakeStars(grid)) PaintStar(image, star);
  return image;
}
