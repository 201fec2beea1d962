// The program's icon: the middle of the same sky in a disc with a pale rim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The icon as a size x size RGBA PNG. Up to 64 pixels it is drawn for its pixels, a few crisp
// stars over the Milky Way's light; larger sizes show the sky itself.
std::vector<std::uint8_t> MakeIcon(int size);

// The same design as an SVG picture: the Milky Way's light blurred, the brightest stars as
// dots, the rim.
std::string MakeIconSvg();
