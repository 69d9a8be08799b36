/*
 * Keeps one handler and one call counter for the whole program, and has DoEvents run the handler
 * synchronously.
 */
#include "TestHost.h"

#include "ModuleTarnwave.h"

namespace test_host {
namespace {

std::function<void(int)>& Handler()
{
    static std::function<void(int)> handler;
    return handler;
}

int& CallCount()
{
    static int calls = 0;
    return calls;
}

} // namespace

void OnEvents(std::function<void(int)> handler)
{
    Handler() = std::move(handler);
}

void Reset()
{
    Handler() = nullptr;
    CallCount() = 0;
}

int Calls()
{
    return CallCount();
}

} // namespace test_host

void DoEvents()
{
    using namespace test_host;
    // Counted before the handler runs, so Calls() inside it includes this call.
    const int calls = ++CallCount();
    if (Handler()) Handler()(calls);
}
