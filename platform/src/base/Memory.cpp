#include "Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

void ZeroAndRelease(std::uint8_t* data, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // The bytes before the first whole page, then the whole pages.
  const std::size_t head = (page - reinterpret_cast<std::uintptr_t>(data) % page) % page;
  const std::size_t whole = size > head ? (size - head) / page * page : 0;
  // Private anonymous pages that are given back come back zero-filled.
  if (whole > 0 && ::madvise(data + head, whole, MADV_DONTNEED) == 0) {
    std::memset(data, 0, head);
    std::memset(data + head + whole, 0, size - head - whole);
    return;
  }
  std::memset(data, 0, size);
}
