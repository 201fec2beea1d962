// The entry point of the tests that need no window system.
#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RunAllTests();
}
