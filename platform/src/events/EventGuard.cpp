#include "EventGuard.h"

#include <utility>

namespace {

// Set while the static objects are made (the application's among them), so not a
// namespace-scope object whose own construction might come later.
TErrorReport& Report() {
  static TErrorReport report;
  return report;
}

bool runOver = false;

}  // namespace

void SetErrorReport(TErrorReport report) { Report() = std::move(report); }

void RunGuarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    if (Report()) Report()(error);
  }
}

void EndRun() { runOver = true; }

bool RunIsOver() { return runOver; }
