/*
 * Zeroes a byte range, handing its whole pages back to the system where that works and clearing
 * the rest by hand.
 */
#include "Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

void ZeroAndRelease(std::uint8_t* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // With 4096-byte pages, start 5000 and size 10000 give 8192 and 12288: one page.
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + size) / page * page;
  // Private anonymous pages that are given back come back zero-filled.
  if (first < last && ::madvise(data + (first - start), last - first, MADV_DONTNEED) == 0) {
    std::memset(data, 0, first - start);
    std::memset(data + (last - start), 0, start + size - last);
    return;
  }
  std::memset(data, 0, size);
}
