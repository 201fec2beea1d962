// The form's surfaces on the monitors other than its own, while it covers the
// screen: one a monitor, made and dropped as monitors come and go.
#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Surface.h"

// Which of the monitors (by their bounds) need a surface of their own beside the
// form's own monitor, whose bounds are `own`: those not within the bounds of one
// covered already, the form's own first, then the others in their order.
std::vector<std::size_t> MonitorsToCover(const QRect& own, const std::vector<QRect>& monitors);

class TMonitorSurfaces {
 public:
  // The surfaces copy the form's own surface `own`, which is handed their list;
  // `changed` runs once the monitors have settled after a change.
  TMonitorSurfaces(TFormSurface& own, std::function<void()> changed);
  ~TMonitorSurfaces();

  // Covers every monitor but `own` (with `own` null, none), each with a surface of
  // its own; surfaces of monitors that went, or that are now the form's own, go.
  // A monitor within the bounds of one covered already gets none.
  void Cover(const QScreen* own);
  const TCoveringSurfaces& Surfaces() const { return surfaces_; }

  void SetOpacity(std::uint8_t opacity);
  void SetCursor(const QCursor* cursor);  // null: the default pointer
  void Hide();

 private:
  void Follow(QScreen* screen);
  static std::vector<QScreen*> Uncovered(const QScreen* own);

  TFormSurface& own_;
  TCoveringSurfaces surfaces_;
  std::uint8_t opacity_ = 255;
  std::unique_ptr<QCursor> cursor_;
  // A monitor switched on or off comes as a burst of changes.
  QTimer settle_;
  QObject connections_;
};
