/*
 * Keeps a handler's exceptions from its caller; those outside std::exception carry no text, so a
 * fixed one is reported.
 */
#include <exception>

#include "Host.h"

bool RunOutermost(const std::function<void()>& handler, const std::function<void(const char*)>& report)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        report(error.what());
    } catch (...) {
        report("Unknown error");
    }
    return false;
}
