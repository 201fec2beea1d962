#include "Timer.h"

#include <QTimer>

#include "EventGuard.h"

struct TTimer::Impl : QTimer {};

TTimer::TTimer() : timer_(std::make_unique<Impl>()) {
  timer_->setTimerType(Qt::PreciseTimer);
  // Once the run is over no timer ticks, not even while an error report of the
  // shutdown waits for its OK: a tick would act on what the shutdown released.
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    if (OnTimer && !RunIsOver()) RunGuarded(OnTimer);
  });
  Update();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(unsigned interval) {
  if (interval == interval_) return;
  interval_ = interval;
  Update();
}

void TTimer::Update() {
  timer_->stop();
  if (enabled_ && interval_ > 0) timer_->start(static_cast<int>(interval_));
}
