// Does to a top-level window what a user or the taskbar would, from outside
// the program, for the end-to-end tests under Wine; or says how big its
// client area is. The dialog commands act on a message box of that caption:
// its text, and its OK button.
//
//   window_command minimise|restore|client-size|dialog-text|dialog-width|press-ok CAPTION
//   window_command dialog-controls|number-selection|ctrl-a CAPTION
//   window_command settings CAPTION FRAMES show|hide
//
// settings fills in the screen saver's settings dialog as a user would:
// the frame rate a number, FRAMES, and the frame rate shown or not.
// dialog-controls lists a dialog's controls in their Tab order, a line
// each: CLASS|TEXT|group|tab, the last two there when the control starts a
// group or is a Tab stop. number-selection says what of the settings'
// number is selected and whether it has the focus: FROM TO LENGTH
// focus|elsewhere; ctrl-a types Ctrl+A into it, then says the same.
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
    const bool dialog = std::strncmp(action, "dialog-", 7) == 0 || std::strcmp(action, "press-ok") == 0 ||
                        std::strcmp(action, "number-selection") == 0 || std::strcmp(action, "ctrl-a") == 0 || settings;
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
    } else if (std::strcmp(action, "dialog-controls") == 0) {
        for (HWND control = GetWindow(window, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
            char type[64] = {}, text[256] = {};
            GetClassNameA(control, type, sizeof type);
            // Another process's control gives its text only when asked by message.
            SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            const LONG style = GetWindowLongA(control, GWL_STYLE);
            std::printf("%s|%s|%s|%s\n", type, text, style & WS_GROUP ? "group" : "", style & WS_TABSTOP ? "tab" : "");
        }
    } else if (std::strcmp(action, "number-selection") == 0 || std::strcmp(action, "ctrl-a") == 0) {
        const HWND number = GetDlgItem(window, TARNWAVE_FRAMES);
        if (action[0] == 'c') {
            SendMessageA(number, EM_SETSEL, 0, 0);
            SendMessageA(number, WM_CHAR, 1, 0); // what Ctrl+A types
        }
        DWORD from = 0, to = 0;
        SendMessageA(number, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
        std::printf("%lu %lu %ld %s\n", from, to, static_cast<long>(SendMessageA(number, WM_GETTEXTLENGTH, 0, 0)),
                    thread.hwndFocus == number ? "focus" : "elsewhere");
    } else if (std::strcmp(action, "press-ok") == 0) {
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    } else {
        return 64;
    }
    return 0;
}
