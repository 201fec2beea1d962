// What the fuzzers share: a private directory per process, where each input is
// written as the file the program would read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The process's own directory, made on first use and removed at exit; its name
// ends without a separator.
const std::string& FuzzDir();

// Writes the bytes to `name` in FuzzDir(), replacing what was there, and gives
// the file's full path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// Stops the run with a message when an expectation about the program fails:
// libFuzzer then keeps the input that did it.
[[noreturn]] void FuzzFail(const char* what);
#define FUZZ_EXPECT(condition) \
  ((condition) ? static_cast<void>(0) : FuzzFail(#condition " (" __FILE__ ")"))
