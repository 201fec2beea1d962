// NOTE: Mesa's driver, with LLVM, takes longer to load than the form takes to build and
// the sky to read; loaded on a thread of its own meanwhile, it is there when the
// rendering context is made (in Debian every Mesa driver is this one file under
// other names).
#pragma once

#include <string>
#include <thread>

#include "Current.h"

// The driver's load, a piece of the platform's state (PlatformState.h).
class TMesaDriver final : public TCurrent<TMesaDriver> {
 public:
  TMesaDriver() = default;
  ~TMesaDriver() { Await(); }

  // Starts loading the driver, from the first folder LIBGL_DRIVERS_PATH names or
  // Debian's own; once only. The handle is kept: the context uses the driver to
  // the end.
  void Preload();
  // Waits until the load has ended: before a rendering context is made, and,
  // through exit(), before the process ends (its exit would otherwise race the
  // driver's constructors).
  void Await();

 private:
  std::thread loader_;
  bool started_ = false;
};

// The driver's file that TMesaDriver::Preload loads.
std::string MesaDriverFile();
