#include "Messages.h"

#include "Host.h"
#include "ModuleTarnwave.h"

// A GUI program has no console of its own. Its standard output and error
// are what it was started with: a file or pipe when redirected, else
// nothing, and then the console of the command prompt that started it, if
// any. Lines end as Windows ends them.
void WriteLine(const char* text, bool error)
{
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    HANDLE console = INVALID_HANDLE_VALUE;
    if (!out || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        if (console == INVALID_HANDLE_VALUE) return;
        out = console;
    }
    std::string lines;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') lines += '\r';
        lines += *c;
    }
    lines += "\r\n";
    DWORD written = 0;
    WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
}

// A message box breaks its lines only at spaces: a long word (a long bad
// option, say) would make it wider than the screen. Such a word is broken
// every so many characters instead.
std::string FitForABox(const char* text)
{
    constexpr int Longest = 60;
    std::string fitted;
    int run = 0;
    for (const char* c = text; *c; ++c) {
        run = *c == ' ' || *c == '\n' ? 0 : run + 1;
        if (run > Longest) {
            fitted += '\n';
            run = 1;
        }
        fitted += *c;
    }
    return fitted;
}

void ShowMessage(const WindowDesign& design, const char* text, bool error)
{
    WriteLine(text, error);
    MessageBoxA(nullptr, FitForABox(text).c_str(), design.caption, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
