/*
 * On Windows, splits the process's own wide command line and converts each argument to UTF-8;
 * elsewhere copies argv as it stands, both without the program's name.
 */
#include "ProgramArguments.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "Owned.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    const Owned<LPWSTR, LocalFree> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        const wchar_t* argument = wide.get()[i];
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
        // The count includes the terminating zero, so "Ω" gives 3; a failed conversion's 0 becomes
        // 1, so pop_back has something to remove.
        std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argument, -1, utf8.data(), bytes, nullptr, nullptr);
        utf8.pop_back(); // the terminating zero
        arguments.push_back(std::move(utf8));
    }
    return arguments;
}
#else
std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    // With argc 0 both ends are argv: an empty list.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}
#endif
