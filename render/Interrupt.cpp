#include "Interrupt.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace interrupt {
namespace {

std::atomic<const char*> guarded{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");

#if !defined(_WIN32)
constexpr int Stops[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t held_off;

void Remove(int signal)
{
    if (const char* temporary = guarded.load()) unlink(temporary);
    // The handler was reset to the default on entry: this ends the process
    // by the same signal once the handler returns.
    raise(signal);
}
#endif

} // namespace

#if defined(_WIN32)
// A console's Ctrl-C arrives on a thread of its own there, while the file is
// still open and cannot be removed; the temporary file may stay behind.
void Install()
{
}
Deferred::Deferred()
{
}
Deferred::~Deferred()
{
}
#else
void Install()
{
    struct sigaction action {};
    action.sa_handler = Remove;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : Stops) sigaddset(&action.sa_mask, signal);
    for (const int signal : Stops) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

Deferred::Deferred()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : Stops) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &held_off);
}

Deferred::~Deferred()
{
    sigprocmask(SIG_SETMASK, &held_off, nullptr);
}
#endif

void Guard(const char* temporary)
{
    guarded.store(temporary);
}

} // namespace interrupt
