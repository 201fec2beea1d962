/*
 * Loads the Mesa driver on a background thread: Preload starts it once and registers an exit
 * handler, and Await joins it.
 */
#include "MesaDriver.h"

#include <dlfcn.h>

#include <cstdlib>

std::string MesaDriverFile() {
  const char* paths = std::getenv("LIBGL_DRIVERS_PATH");
  const std::string dir = paths ? std::string(paths) : std::string(SKYTURN_MESA_DRIVER_DIR);
  // "/a:/b" gives "/a/swrast_dri.so"; without a colon, find returns npos and substr keeps the
  // whole string.
  return dir.substr(0, dir.find(':')) + "/swrast_dri.so";
}

void TMesaDriver::Preload() {
  if (started_) return;
  started_ = true;
  loader_ = std::thread([driver = MesaDriverFile()] {
    static_cast<void>(dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL));
  });
  // Before the static objects made until now go, the application among them.
  std::atexit([] {
    if (TMesaDriver* driver = Current()) driver->Await();
  });
}

void TMesaDriver::Await() {
  if (loader_.joinable()) loader_.join();
}
