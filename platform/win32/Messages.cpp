#include "Messages.h"

#include "Host.h"
#include "ModuleTarnwave.h"
#include "Owned.h"

namespace {

// The program's own text is in the ANSI code page, as main's argv and the
// message boxes have it.
std::wstring FromAnsi(const std::string& text)
{
    const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

std::string Narrowed(const std::wstring& wide, UINT code_page)
{
    const int count =
        WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0)
        WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), text.data(), count, nullptr,
                            nullptr);
    return text;
}

} // namespace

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
    return Narrowed(name, CP_ACP);
}

// A GUI program has no console of its own. Its standard output and error
// are what it was started with: a file or pipe when redirected, else
// nothing, and then the console of the command prompt that started it, if
// any. Lines end as Windows ends them; a console is written through its wide
// calls, which show every character, a file or pipe in UTF-8.
void WriteLine(const char* text, bool error)
{
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    OwnedHandle<HANDLE, CloseHandle> console;
    if (!out || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        const HANDLE opened = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        if (opened == INVALID_HANDLE_VALUE) return;
        console.reset(opened);
        out = opened;
    }
    std::string lines;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') lines += '\r';
        lines += *c;
    }
    lines += "\r\n";
    const std::wstring wide = FromAnsi(lines);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string utf8 = Narrowed(wide, CP_UTF8);
    WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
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
