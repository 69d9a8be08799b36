// Stands in for the Screen Saver control panel's preview: a window of its
// own, with Tarnwave.scr started as "/p HWND" inside it. The saver's window
// must appear as a child filling the client area (else status 68, or 69 for
// the wrong size). Closing the window destroys it; the saver must then end,
// and its exit status is this program's.
//
//   preview_parent PATH-TO-Tarnwave.scr
//
// With --stress RUNS it starts the saver in a window of its own RUNS times,
// destroying that window 0 to 200 ms later; each saver must end within a
// second, with status 0 or 1. Status 0 when all did, else 67, saying how
// many did not.
//
//   preview_parent PATH-TO-Tarnwave.scr --stress RUNS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

HWND MakeParent(HINSTANCE instance)
{
    RECT frame{0, 0, 300, 200};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA("TarnwavePreviewParent", "Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
}

bool StartSaver(const char* saver, HWND parent, PROCESS_INFORMATION& process)
{
    // Built by appending: GCC 12 warns, wrongly, about a chain of + here.
    std::string command = "\"";
    command.append(saver).append("\" /p ").append(std::to_string(reinterpret_cast<UINT_PTR>(parent)));
    STARTUPINFOA start{};
    start.cb = sizeof start;
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process);
}

// Handles this thread's messages for that long.
void Pump(DWORD milliseconds)
{
    const DWORD until = GetTickCount() + milliseconds;
    do {
        MSG pending;
        while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&pending);
        Sleep(1);
    } while (static_cast<LONG>(until - GetTickCount()) > 0);
}

int Stress(const char* saver, int runs, HINSTANCE instance)
{
    int left_running = 0, other_status = 0;
    std::srand(22);
    for (int run = 0; run < runs; ++run) {
        HWND parent = MakeParent(instance);
        PROCESS_INFORMATION process{};
        if (!parent || !StartSaver(saver, parent, process)) return 66;
        Pump(static_cast<DWORD>(std::rand() % 201));
        DestroyWindow(parent);
        const DWORD until = GetTickCount() + 1000;
        while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
               static_cast<LONG>(until - GetTickCount()) > 0)
            Pump(10);
        DWORD status = 0;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            ++left_running;
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        } else if (GetExitCodeProcess(process.hProcess, &status) && status != 0 && status != 1) {
            ++other_status;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::printf("%d runs: %d left running, %d ended other than with 0 or 1\n", runs, left_running, other_status);
    return left_running || other_status ? 67 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool stress = argc == 4 && std::string(argv[2]) == "--stress";
    if (argc != 2 && !stress) return 64;
    WNDCLASSA type{};
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleA(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    type.lpszClassName = "TarnwavePreviewParent";
    RegisterClassA(&type);
    if (stress) return Stress(argv[1], std::atoi(argv[3]), type.hInstance);
    HWND parent = MakeParent(type.hInstance);
    if (!parent) return 65;
    PROCESS_INFORMATION saver{};
    if (!StartSaver(argv[1], parent, saver)) return 66;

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
