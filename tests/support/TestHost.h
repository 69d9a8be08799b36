// A window host for tests: its message processing runs whatever the test
// put there, so a test can count frames, call Halt, or call Show again.
#pragma once

#include <functional>

namespace test_host {

// Called by every DoEvents, with how many times DoEvents has now been called
// since the last Reset (1 for the first). A handler must not replace itself
// while it runs.
void OnEvents(std::function<void(int calls)> handler);
void Reset();
int Calls();

} // namespace test_host
