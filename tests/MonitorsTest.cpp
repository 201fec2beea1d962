// Which monitors get a surface of their own beside the form's: every one that
// shows something the form's monitor and those covered before it do not.
#include <gtest/gtest.h>

#include <QRect>
#include <cstddef>
#include <vector>

#include "Monitors.h"

namespace {

// Runs MonitorsToCover over a table of monitor layouts, comparing its result for each row with the
// expected list.
struct CoverCase {
  const char* what;
  // Matched by rectangle, not by index: one row gives an own that monitors does not contain.
  QRect own;
  std::vector<QRect> monitors;
  // Indices into monitors; the vectors are compared whole, so their order counts too.
  std::vector<std::size_t> covered;
};

TEST(MonitorsToCover, AreTheMonitorsNotShownAlready) {
  const QRect landscape(0, 0, 800, 600);
  // Starts at x = 800, just past landscape's last column 799, so the two touch without sharing a
  // pixel.
  const QRect portrait(800, 0, 480, 640);
  const CoverCase cases[] = {
      {"the form's monitor alone", landscape, {landscape}, {}},
      {"a second monitor beside it", landscape, {landscape, portrait}, {1}},
      {"the form on the second monitor", portrait, {landscape, portrait}, {0}},
      {"a clone of the form's monitor", landscape, {landscape, landscape, portrait}, {2}},
      {"a clone of the other monitor", landscape, {landscape, portrait, portrait}, {1}},
      {"a smaller monitor showing the corner of the form's",
       landscape,
       {landscape, QRect(0, 0, 640, 480)},
       {}},
      {"a monitor that overlaps the form's in part",
       landscape,
       {landscape, QRect(400, 300, 800, 600)},
       {1}},
      {"three, the form's in the middle",
       QRect(640, 0, 800, 600),
       {QRect(0, 0, 640, 480), QRect(640, 0, 800, 600), QRect(1440, 40, 800, 600)},
       {0, 2}},
      {"the form's monitor gone from the list", landscape, {portrait}, {0}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, since EXPECT_EQ lets the remaining rows run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MonitorsToCover(c.own, c.monitors), c.covered);
  }
}

}  // namespace
