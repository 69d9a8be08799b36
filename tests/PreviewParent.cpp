// Stands in for the Screen Saver control panel's preview: a window of its
// own, with Tarnwave.scr started as "/p HWND" inside it. The saver's window
// must appear as a child filling the client area (else status 68, or 69 for
// the wrong size). Closing the window destroys it; the saver must then end,
// and its exit status is this program's.
//
//   preview_parent PATH-TO-Tarnwave.scr
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 64;
    WNDCLASSA type{};
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleA(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    type.lpszClassName = "TarnwavePreviewParent";
    RegisterClassA(&type);
    RECT frame{0, 0, 300, 200};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND parent = CreateWindowA("TarnwavePreviewParent", "Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                type.hInstance, nullptr);
    if (!parent) return 65;

    // Built by appending: GCC 12 warns, wrongly, about a chain of + here.
    std::string command = "\"";
    command.append(argv[1]).append("\" /p ").append(std::to_string(reinterpret_cast<UINT_PTR>(parent)));
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION saver{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &saver))
        return 66;

    // The saver's window, a child of ours, over the whole client area.
    HWND child = nullptr;
    for (int waited = 0; !child && waited < 10000; waited += 20) {
        MSG pending;
        while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&pending);
        child = FindWindowExA(parent, nullptr, "TarnwaveWindow", nullptr);
        if (!child) Sleep(20);
    }
    if (!child) {
        TerminateProcess(saver.hProcess, 99);
        return 68;
    }
    RECT inside{};
    GetClientRect(child, &inside);
    if (inside.right != 300 || inside.bottom != 200) {
        TerminateProcess(saver.hProcess, 99);
        return 69;
    }
    std::printf("child %dx%d\n", static_cast<int>(inside.right), static_cast<int>(inside.bottom));
    std::fflush(stdout);

    MSG message;
    while (IsWindow(parent) && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The parent is gone: the saver has a few seconds to see it and end.
    if (WaitForSingleObject(saver.hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(saver.hProcess, 99);
        return 67;
    }
    DWORD status = 0;
    GetExitCodeProcess(saver.hProcess, &status);
    CloseHandle(saver.hThread);
    CloseHandle(saver.hProcess);
    return static_cast<int>(status);
}
