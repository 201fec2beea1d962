// Start-up and shutdown of the real main window, and the gestures that end it.
#include <gtest/gtest.h>

#include "Form1.h"
#include "TestSupport.h"

TEST(Shell, StartsAndStopsWithItsLogLines) {
  TempDir dir;
  WriteBmp24(dir / "Sky.bmp", 512, 512, [](int, int) { return RGB(1, 2, 3); });
  {
    FormHarness harness(dir.path());
    harness.Start();
    EXPECT_TRUE(harness.reports.empty());
  }
  const auto log = LogMessages(dir / "!log");
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "form create. настройка OGL");
  EXPECT_EQ(log[log.size() - 2], "form destroy. начало");
  EXPECT_EQ(log.back(), "form destroy. все");
}
