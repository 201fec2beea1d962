// Memory that the program needs only for a while.
#pragma once

#include <cstddef>
#include <cstdint>

// Leaves every byte of a block zero and gives the memory pages wholly inside it
// back to the system: they cost nothing until written again, and read as zeros.
// The block must be writable memory the program allocated (heap or stack).
void ZeroAndRelease(std::uint8_t* data, std::size_t size);
