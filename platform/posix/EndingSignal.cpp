#include "EndingSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace posix {
namespace {

constexpr int Ending[] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t received = 0;
void (*sdl_handler[2])(int) = {};
int wake_write = -1; // the pipe a wait polls, when we catch them ourselves

void Note(int signal)
{
    received = signal;
    // SDL's own handler turns it into the quit event, and takes its place
    // again: later signals need no more noting.
    for (int i = 0; i < 2; ++i)
        if (Ending[i] == signal && sdl_handler[i]) sdl_handler[i](signal);
    if (wake_write >= 0) {
        const int saved = errno; // a handler leaves errno as it found it
        const char byte = 1;
        const ssize_t written = write(wake_write, &byte, 1); // full, it is readable already
        static_cast<void>(written);
        errno = saved;
    }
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

int WakeOnEndingSignals()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    wake_write = ends[1];
    for (const int signal : Ending) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction noting {};
        noting.sa_handler = Note;
        sigemptyset(&noting.sa_mask);
        sigaction(signal, &noting, nullptr);
    }
    if (received != 0) Note(received);
    return ends[0];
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
