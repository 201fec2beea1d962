// The GL binding's header beside others that make TRUE and FALSE macros, its
// answers to calls without a window, and Mesa's driver loaded ahead of it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

// As glib defines them.
#define FALSE (0)
#define TRUE (!FALSE)

#include "GLBinding.h"
#include "MesaDriver.h"

namespace {

TEST(GLBindingTest, CallsWithoutAWindowFail) {
  RECT rect{1, 2, 3, 4};
  EXPECT_EQ(GetClientRect(nullptr, &rect), FALSE);
  EXPECT_EQ(rect.right, 3);
  EXPECT_EQ(InvalidateRect(nullptr, nullptr, TRUE), FALSE);
  EXPECT_EQ(wglDeleteContext(nullptr), FALSE);
  EXPECT_EQ(SetPixelFormat(nullptr, 1, nullptr), FALSE);
}

// Once awaited, the driver is in the process: the thread that loaded it has
// ended, and a context made now finds it loaded.
TEST(GLBindingTest, TheDriverIsLoadedOnceAwaited) {
  const std::string driver = MesaDriverFile();
  if (!std::filesystem::exists(driver)) GTEST_SKIP() << "no Mesa driver at " << driver;
  TMesaDriver loading;
  loading.Preload();
  loading.Await();
  void* loaded = dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr) << driver << " is not loaded";
  if (loaded) dlclose(loaded);
  loading.Await();  // a second wait returns at once
}

}  // namespace
