// The process's own footing, laid first thing in main, before the window
// framework or anything else can write, be written to or be signalled.
#pragma once

// Standard input, output and error are open (on /dev/null where a launcher left
// one closed), so that no file or connection opened later takes their numbers;
// the window framework runs on the session's own Wayland compositor where one
// answers, on X11 otherwise, whatever platform the environment names;
// writing to a pipe nobody reads is an error, not the end of the process, and a
// standard error on a pipe nobody empties drops its lines rather than wait; and
// SIGTERM, SIGINT and SIGHUP end the process at once, by that signal, until the
// main form's start-up begins, which has touched no file yet.
void PrepareProcess();
// Another program's window to draw into is an X window: the window framework runs
// on X11 whatever the session. Before TApplication::Initialize.
void UseX11();
// Once the run is over: a run that SIGTERM, SIGINT or SIGHUP ended (its shutdown
// done) ends by that signal, its default action restored, as shells, service
// managers and screen savers expect of a program a signal ended.
void EndAsSignalled();
