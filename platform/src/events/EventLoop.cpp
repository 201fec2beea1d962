/*
 * Runs the message loop on a QCoreApplication and hands termination signals to OnTerminate.
 */
#include "EventLoop.h"

#include <QCoreApplication>

#include "Signals.h"

// The framework's core alone: no display is opened.
struct TEventLoop::Impl : QCoreApplication {
  using QCoreApplication::QCoreApplication;
};

namespace {

// QCoreApplication refers to argc and argv for as long as it lives, so they have static storage.
int argc = 1;
char name[] = "skyturn";
char* argv[] = {name, nullptr};

}  // namespace

TEventLoop::TEventLoop() : core_(std::make_unique<Impl>(argc, argv)) {
  WatchTerminationSignals([this] {
    if (OnTerminate) OnTerminate();
  });
}

TEventLoop::~TEventLoop() = default;

int TEventLoop::Run() { return QCoreApplication::exec(); }

void TEventLoop::Quit(int status) { QCoreApplication::exit(status); }
