// The GL binding's header beside others that make TRUE and FALSE macros, and its
// answers to calls without a window.
#include <gtest/gtest.h>

// As glib defines them.
#define FALSE (0)
#define TRUE (!FALSE)

#include "GLBinding.h"

namespace {

TEST(GLBindingTest, CallsWithoutAWindowFail) {
  RECT rect{1, 2, 3, 4};
  EXPECT_EQ(GetClientRect(nullptr, &rect), FALSE);
  EXPECT_EQ(rect.right, 3);
  EXPECT_EQ(InvalidateRect(nullptr, nullptr, TRUE), FALSE);
  EXPECT_EQ(wglDeleteContext(nullptr), FALSE);
  EXPECT_EQ(SetPixelFormat(nullptr, 1, nullptr), FALSE);
}

}  // namespace
