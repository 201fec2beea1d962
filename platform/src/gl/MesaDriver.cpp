#include "MesaDriver.h"

#include <dlfcn.h>

#include <cstdlib>
#include <thread>

namespace {

std::thread loader;

}  // namespace

std::string MesaDriverFile() {
  const char* paths = std::getenv("LIBGL_DRIVERS_PATH");
  const std::string dir = paths ? std::string(paths) : std::string(SKYTURN_MESA_DRIVER_DIR);
  return dir.substr(0, dir.find(':')) + "/swrast_dri.so";
}

void PreloadMesaDriver() {
  static bool started = false;
  if (started) return;
  started = true;
  loader = std::thread([driver = MesaDriverFile()] {
    static_cast<void>(dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL));
  });
  // Runs before the thread object's own destructor, which would end the process
  // on a thread still joinable.
  std::atexit(AwaitMesaDriver);
}

void AwaitMesaDriver() {
  if (loader.joinable()) loader.join();
}
