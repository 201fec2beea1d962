// The program's icon, built into it: the pictures that make_sky draws for the
// installed icons, at the sizes task bars and window switchers ask for.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One PNG picture a size, the smallest first.
std::vector<std::span<const std::uint8_t>> ProgramIcon();
