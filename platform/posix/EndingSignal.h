// SIGINT and SIGTERM reach the program as SDL's request to quit. Which of
// them came is kept, so that once everything is released the program ends
// by that signal, as a program stopped so is expected to: XScreenSaver,
// which stops its hacks with SIGTERM, logs one that exits instead as
// having ended abnormally.
#pragma once

namespace posix {

// Once SDL has set its handlers (SDL_Init), watches beside them.
void WatchEndingSignals();
// The signal that asked the program to end, or 0.
int EndingSignalReceived();
// Ends the process by the signal received, its default action; returns if
// none came.
void EndByEndingSignal();

} // namespace posix
