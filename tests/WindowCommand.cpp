// Does to a top-level window what a user or the taskbar would, from outside
// the program, for the end-to-end tests under Wine; or says how big its
// client area is. The dialog commands act on a message box of that caption:
// its text, and its OK button.
//
//   window_command minimise|restore|client-size|dialog-text|dialog-width|press-ok CAPTION
//   window_command settings CAPTION FRAMES show|hide
//
// settings fills in the screen saver's settings dialog as a user would:
// the frame rate a number, FRAMES, and the frame rate shown or not.
// Status 0 when done (client-size prints WIDTHxHEIGHT, dialog-text the
// text, dialog-width the box's width and the screen's, as WIDTH SCREEN),
// 65 when no window has that caption, 64 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SaverResources.h"

int main(int argc, char** argv)
{
    const bool settings = argc == 5 && std::strcmp(argv[1], "settings") == 0;
    if (argc != 3 && !settings) return 64;
    const char* action = argv[1];
    const bool dialog = std::strncmp(action, "dialog-", 7) == 0 || std::strcmp(action, "press-ok") == 0 || settings;
    HWND window = FindWindowA(dialog ? "#32770" : nullptr, argv[2]); // the class of dialogs
    if (!window) return 65;
    if (std::strcmp(action, "minimise") == 0) {
        ShowWindow(window, SW_MINIMIZE);
    } else if (std::strcmp(action, "restore") == 0) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    } else if (std::strcmp(action, "client-size") == 0) {
        RECT client{};
        if (!GetClientRect(window, &client)) return 66;
        std::printf("%ldx%ld\n", client.right, client.bottom);
    } else if (std::strcmp(action, "dialog-text") == 0) {
        constexpr int MessageText = 0xFFFF; // a message box's text is its static control of this id
        char text[4096] = {};
        GetDlgItemTextA(window, MessageText, text, sizeof text);
        std::fputs(text, stdout);
    } else if (std::strcmp(action, "dialog-width") == 0) {
        RECT box{};
        if (!GetWindowRect(window, &box)) return 66;
        std::printf("%ld %d\n", box.right - box.left, GetSystemMetrics(SM_CXSCREEN));
    } else if (settings) {
        // A dialog is shown once its WM_INITDIALOG has set the controls from
        // the registry; a click before that would be undone by it.
        if (!IsWindowVisible(window)) return 67;
        SendMessageA(GetDlgItem(window, TARNWAVE_FIXED_RATE), BM_CLICK, 0, 0);
        SetDlgItemInt(window, TARNWAVE_FRAMES, static_cast<UINT>(std::atoi(argv[3])), FALSE);
        const bool show = std::strcmp(argv[4], "show") == 0;
        if ((IsDlgButtonChecked(window, TARNWAVE_SHOW_FPS) == BST_CHECKED) != show)
            SendMessageA(GetDlgItem(window, TARNWAVE_SHOW_FPS), BM_CLICK, 0, 0);
    } else if (std::strcmp(action, "press-ok") == 0) {
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    } else {
        return 64;
    }
    return 0;
}
