#include "EndingSignal.h"

#include <csignal>

namespace posix {
namespace {

constexpr int Ending[] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t received = 0;
void (*sdl_handler[2])(int) = {};

void Note(int signal)
{
    received = signal;
    // SDL's own handler turns it into the quit event, and takes its place
    // again: later signals need no more noting.
    for (int i = 0; i < 2; ++i)
        if (Ending[i] == signal && sdl_handler[i]) sdl_handler[i](signal);
}

} // namespace

void WatchEndingSignals()
{
    for (int i = 0; i < 2; ++i) {
        struct sigaction sdl {};
        // A signal ignored from the start (nohup) SDL left alone, and so do we.
        if (sigaction(Ending[i], nullptr, &sdl) != 0 || sdl.sa_handler == SIG_DFL || sdl.sa_handler == SIG_IGN ||
            (sdl.sa_flags & SA_SIGINFO))
            continue;
        sdl_handler[i] = sdl.sa_handler;
        struct sigaction noting = sdl;
        noting.sa_handler = Note;
        sigaction(Ending[i], &noting, nullptr);
    }
}

int EndingSignalReceived()
{
    return received;
}

void EndByEndingSignal()
{
    const int signal = received;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace posix
