// NOTE: Mesa's driver, with LLVM, takes longer to load than the form takes to build and
// the sky to read; loaded on a thread of its own meanwhile, it is there when the
// rendering context is made (in Debian every Mesa driver is this one file under
// other names).
#pragma once

#include <string>

// Starts loading the driver, from the first folder LIBGL_DRIVERS_PATH names or
// Debian's own; once only. The handle is kept: the context uses the driver to
// the end.
void PreloadMesaDriver();
// Waits until the load has ended: before a rendering context is made, and, through
// exit(), before the process ends (its exit would otherwise race the driver's
// constructors).
void AwaitMesaDriver();
// The driver's file that PreloadMesaDriver loads.
std::string MesaDriverFile();
