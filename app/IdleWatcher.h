// skyturn --idle: a watcher that opens no window. It shows the sky, a run of this
// program file as a person would start it, each time the session has had no input
// for the delay, unless something asks the screen to stay on; when the sky ends
// it watches again. SIGTERM, SIGINT, SIGHUP or the session's end stop it, and a
// sky that shows then ends as SIGTERM ends it, with its settings saved.
#pragma once

#include <chrono>

// Runs the watcher; returns the process's exit status.
int WatchIdle(std::chrono::seconds delay);
