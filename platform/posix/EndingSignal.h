// SIGINT and SIGTERM reach the program as SDL's request to quit, or, where
// the host waits on file descriptors itself, as one that becomes readable.
// Which of them came is kept, so that once everything is released the program ends
// by that signal, as a program stopped so is expected to: XScreenSaver,
// which stops its hacks with SIGTERM, logs one that exits instead as
// having ended abnormally.
#pragma once

namespace posix {

// Once SDL has set its handlers (SDL_Init), watches beside them.
void WatchEndingSignals();
// Catches them ourselves: each noted, and the descriptor returned readable
// from then on, for a wait that polls it beside its display's. A signal
// ignored from the start (nohup) stays ignored. -1 when no pipe can be had.
int WakeOnEndingSignals();
// The signal that asked the program to end, or 0.
int EndingSignalReceived();
// Ends the process by the signal received, its default action; returns if
// none came.
void EndByEndingSignal();

} // namespace posix
