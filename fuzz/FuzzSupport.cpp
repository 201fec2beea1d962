/*
 * Gives the fuzzers a scratch directory made on first call, into which each input is written, and
 * turns a failed step into a reported abort.
 */
#include "FuzzSupport.h"

#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::string MakeDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyturn-fuzz-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real name once this succeeds.
  if (!mkdtemp(pattern.data())) FuzzFail("cannot make a temporary directory");
  return pattern;
}

}  // namespace

const std::string& FuzzDir() {
  static const std::string dir = MakeDir();
  // Forked children (libFuzzer's -fork mode) leave the directory to the parent.
  static const pid_t owner = ::getpid();
  // Registered after dir is built, so the handler runs before dir is destroyed and can still use
  // it.
  static const int cleanup = std::atexit([] {
    if (::getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  static_cast<void>(cleanup);
  return dir;
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = FuzzDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so the one check below catches a failed open, write or
  // flush.
  out.close();
  if (!out) FuzzFail("cannot write the input file");
  return path;
}

void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz expectation failed: %s\n", what);
  // Also where the sanitizers report, which survives -close_fd_mask=2.
  const std::string summary = std::string("fuzz expectation failed: ") + what;
  __sanitizer_report_error_summary(summary.c_str());
  std::abort();
}
