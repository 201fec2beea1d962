// The program's icon: the middle of the same sky in a disc with a pale rim.
#pragma once

#include <cstdint>
#include <vector>

// The icon as a size x size RGBA PNG.
std::vector<std::uint8_t> MakeIcon(int size);
