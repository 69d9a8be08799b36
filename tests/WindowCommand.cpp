// Does to a top-level window what a user or the taskbar would, from outside
// the program, for the end-to-end tests under Wine; or says how big its
// client area is.
//
//   window_command minimise|restore|client-size CAPTION
//
// Status 0 when done (client-size prints WIDTHxHEIGHT), 65 when no window
// has that caption, 64 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3) return 64;
    HWND window = FindWindowA(nullptr, argv[2]);
    if (!window) return 65;
    const char* action = argv[1];
    if (std::strcmp(action, "minimise") == 0) {
        ShowWindow(window, SW_MINIMIZE);
    } else if (std::strcmp(action, "restore") == 0) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    } else if (std::strcmp(action, "client-size") == 0) {
        RECT client{};
        if (!GetClientRect(window, &client)) return 66;
        std::printf("%ldx%ld\n", client.right, client.bottom);
    } else {
        return 64;
    }
    return 0;
}
