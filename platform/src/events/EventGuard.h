// The guard every event handler of the framework runs in (Application.h says what
// it does), and whether the run is over. The application says where the errors go
// and when its message loop has ended; the forms, controls and timers below it
// only use both.
#pragma once

#include <exception>
#include <functional>

using TErrorReport = std::function<void(const std::exception& error)>;

// Where an exception that left a handler goes: the application's error report.
void SetErrorReport(TErrorReport report);
// Runs one event handler under the guard.
void RunGuarded(const std::function<void()>& handler) noexcept;

// The message loop has ended: the forms' shutdown is under way.
void EndRun();
bool RunIsOver();
