/*
 * Prints messages to a Windows console or a redirected stream, words system errors, and greets
 * someone who started the program outside a command prompt. Strings are UTF-8 here and turn into
 * UTF-16 only around the wide Windows calls. ErrorLine and the greeting both go through Say, which
 * looks at its handle afresh on each call. SystemWords depends on the thread's last-error value,
 * so it has to run before another call changes it.
 */
#include "PlatformConsole.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Owned.h"

namespace {

// The first call measures, the second fills. The length is passed explicitly, so no terminating
// zero is counted, and empty or failed input gives an empty string.
std::wstring Wide(const std::string& utf8)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
    return wide;
}

std::string Utf8(const wchar_t* wide, int length)
{
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

} // namespace

// The errno value passed in is the fallback, used when Windows has no last error or no text for
// it.
std::string SystemWords(int error)
{
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) return std::strerror(error);
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW allocated this buffer itself, and LocalFree is the matching release.
    const Owned<wchar_t, LocalFree> message(text);
    if (length == 0) return std::strerror(error);
    std::string words = Utf8(message.get(), static_cast<int>(length));
    // The system's sentences end in a full stop and a line end; the line goes on after them.
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    // "Access is denied." with its line end comes out as "Access is denied".
    return words;
}

namespace {

// Through the console's wide calls where the stream is a console, as UTF-8
// where it is a file or a pipe.
void Say(std::FILE* stream, DWORD which, const std::string& text)
{
    // WriteConsoleW bypasses stdio, so text still buffered there must go out first to keep its
    // order.
    std::fflush(stream);
    const HANDLE out = GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which sends them to the stdio path below.
    if (out && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        std::string lines;
        for (const char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const std::wstring wide = Wide(lines);
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// The folder the program is in, as Explorer shows it.
std::string OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return "its folder";
    std::wstring folder(path, length);
    // Without a separator npos is clamped to the size, so erase removes nothing instead of
    // throwing.
    folder.erase(std::min(folder.find_last_of(L"\\/"), folder.size()));
    return Utf8(folder.data(), static_cast<int>(folder.size()));
}

} // namespace

void ErrorLine(const std::string& line)
{
    Say(stderr, STD_ERROR_HANDLE, line + "\n");
}

bool AsksForHelpHere(const std::string& argument)
{
    std::string word = argument;
    // Lowers ASCII letters only, so /HELP matches too.
    for (auto& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word == "/?" || word == "-?" || word == "/help";
}

bool IntroducedInItsOwnConsole()
{
    // A command prompt's console lists the prompt too; Explorer's lists
    // only the program it was made for.
    DWORD processes[2] = {};
    // The result counts all attached processes even beyond the two slots, and 0 means failure.
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    Say(stdout, STD_OUTPUT_HANDLE,
        "tarnwave-render writes exact frames of the Tarnwave plasma to files: PNG images, an animated GIF\n"
        "that loops, PPM images or the raw colour indices. It is a command-line program: open a command\n"
        "prompt or PowerShell (Windows key, type cmd or powershell, Enter) and run it there, as\n"
        "\n"
        "  tarnwave-render --size 601x400 --frames 1-723 -o tarnwave.gif\n"
        "\n"
        "which writes the whole loop as a GIF in the folder the prompt is in. tarnwave-render /? lists its\n"
        "options. It is in " +
            OwnFolder() +
            "; the setup puts that folder on your PATH if you tick its\n"
            "box, or start it by its whole name.\n"
            "\n"
            "Press any key to close this window.\n");
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    // Drops earlier keystrokes, which would otherwise close the window at once.
    FlushConsoleInputBuffer(in);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        // Input that cannot be read as a console ends the wait rather than looping forever.
        if (!ReadConsoleInputW(in, &record, 1, &read) || read == 0) break;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    return true;
}
