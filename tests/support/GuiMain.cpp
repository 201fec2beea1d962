// The entry point of the tests that need the window system: Qt is started once,
// on the X server that with-xvfb.sh provides.
#include <gtest/gtest.h>

#include "Application.h"
#include "TestSupport.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Application->Initialize();
  const int result = RunAllTests();
  Application->Finalize();
  return result;
}
