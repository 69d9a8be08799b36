#include "Messages.h"

#include "Host.h"
#include "ModuleTarnwave.h"

// The file's own name, as Explorer and the command prompt show it, whatever
// argv[0] holds (a path, no extension, another case).
std::string ProgramName()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "Tarnwave.exe";
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/') name = c + 1;
    const int count = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(count > 0 ? count : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8.data(), count, nullptr, nullptr);
    utf8.pop_back(); // the terminating zero
    return utf8;
}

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

// A message box wraps its lines where it likes, after a hyphen too
// ("--help" split over two lines), and a long word (a long bad option, say)
// would make it wider than the screen. Lines of at most 60 characters,
// broken at spaces, leave it nothing to wrap; a longer word is broken
// every 60 characters.
std::string FitForABox(const char* text)
{
    constexpr std::size_t Longest = 60;
    std::string fitted, line, word;
    const auto end_word = [&] {
        while (word.size() > Longest) { // a word no line holds
            if (!line.empty()) fitted += line + '\n';
            line.clear();
            fitted += word.substr(0, Longest) + '\n';
            word.erase(0, Longest);
        }
        if (!line.empty() && line.size() + 1 + word.size() > Longest) {
            fitted += line + '\n';
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (const char* c = text; *c; ++c) {
        if (*c == ' ' || *c == '\n') {
            end_word();
            if (*c == '\n') {
                fitted += line + '\n';
                line.clear();
            }
        } else {
            word += *c;
        }
    }
    end_word();
    return fitted + line;
}

void ShowMessage(const WindowDesign& design, const char* text, bool error, const char* boxed)
{
    WriteLine(text, error);
    MessageBoxA(nullptr, FitForABox(boxed ? boxed : text).c_str(), design.caption,
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
