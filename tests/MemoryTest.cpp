// Memory given back to the system: the block reads as zeros afterwards and the
// bytes beside it keep theirs, whatever the block's alignment and size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Memory.h"

TEST(ZeroAndRelease, TheBlockReadsZeroAndItsNeighboursKeepTheirBytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::uint8_t kKept = 0xA5;
  const struct {
    std::size_t offset, size;
  } cases[] = {{1, 0},        {1, 10},           {0, page},        {1, page},
               {page - 1, 2}, {3, 3 * page + 5}, {page, 5 * page}, {page + 7, 2 * page - 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + ", size " + std::to_string(c.size));
    std::vector<std::uint8_t> memory(8 * page, kKept);
    ZeroAndRelease(memory.data() + c.offset, c.size);
    for (std::size_t i = 0; i < memory.size(); ++i) {
      const bool inside = i >= c.offset && i < c.offset + c.size;
      ASSERT_EQ(memory[i], inside ? 0 : kKept) << "at byte " << i;
    }
  }
}
