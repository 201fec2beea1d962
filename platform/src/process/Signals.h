// The termination signals: SIGTERM, SIGINT and SIGHUP end the program as its own
// shutdown does, and then by that signal.
#pragma once

#include <functional>

// From now on SIGTERM, SIGINT and SIGHUP end the process at once, by that signal,
// until WatchTerminationSignals.
void CatchTerminationSignals();
// Calls onSignal from the event loop for every SIGTERM, SIGINT and SIGHUP from now
// on, those that came before included. The signal handler itself only writes to a
// pipe that the loop watches.
void WatchTerminationSignals(std::function<void()> onSignal);
// The first of those signals the loop was told of; 0 for none.
int CaughtSignal();
