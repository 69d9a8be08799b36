// The screen saver's settings as Windows savers keep theirs: values under
// HKEY_CURRENT_USER\Software\Tarnwave, edited in a dialog from the program's
// resources (/c), read by every run (/s, /p). The program's help, for a
// message box, lives here too.
#include <string>

#include "Host.h"
#include "ModuleTarnwave.h"
#include "Owned.h"
#include "SaverResources.h"

#include <commctrl.h> // after windows.h, which it needs

namespace {

constexpr const char* Key = "Software\\Tarnwave";
constexpr const char* FramesValue = "FramesPerSecond"; // 0: the display's rate
constexpr const char* ShowValue = "ShowFrameRate";
constexpr int MostFrames = 1000;

class RegistryKey {
public:
    explicit RegistryKey(bool writing)
    {
        HKEY key = nullptr;
        const LONG opened =
            writing ? RegCreateKeyExA(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
                    : RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_QUERY_VALUE, &key);
        if (opened == ERROR_SUCCESS) key_.reset(key);
    }

    // The DWORD value, or `otherwise` when there is none of that type.
    DWORD Read(const char* name, DWORD otherwise) const
    {
        DWORD value = 0, type = 0, size = sizeof value;
        if (!key_ ||
            RegQueryValueExA(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            return otherwise;
        return value;
    }
    bool Write(const char* name, DWORD value) const
    {
        return key_ && RegSetValueExA(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                      sizeof value) == ERROR_SUCCESS;
    }
    explicit operator bool() const { return key_ != nullptr; }

private:
    OwnedHandle<HKEY, RegCloseKey> key_;
};

bool SaveSaverSettings(const SaverSettings& settings)
{
    const RegistryKey key(true);
    return key && key.Write(FramesValue, static_cast<DWORD>(settings.fps)) &&
           key.Write(ShowValue, settings.show_fps ? 1 : 0);
}

// Ctrl+A selects the whole number, as in the system's own edits; the
// number edit otherwise refuses the key as no digit.
LRESULT CALLBACK SelectAllOnCtrlA(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR)
{
    constexpr WPARAM CtrlA = 1;
    if (message == WM_CHAR && w == CtrlA) {
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return 0;
    }
    return DefSubclassProc(edit, message, w, l);
}

// The focus on the number, all of it selected for typing over.
void FocusOnTheNumber(HWND dialog)
{
    const HWND edit = GetDlgItem(dialog, TARNWAVE_FRAMES);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

void ShowChoice(HWND dialog, bool fixed)
{
    CheckRadioButton(dialog, TARNWAVE_DISPLAY_RATE, TARNWAVE_FIXED_RATE,
                     fixed ? TARNWAVE_FIXED_RATE : TARNWAVE_DISPLAY_RATE);
    EnableWindow(GetDlgItem(dialog, TARNWAVE_FRAMES), fixed);
}

INT_PTR CALLBACK SettingsProcedure(HWND dialog, UINT message, WPARAM w, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        const SaverSettings settings = LoadSaverSettings();
        SetDlgItemInt(dialog, TARNWAVE_FRAMES, settings.fps > 0 ? static_cast<UINT>(settings.fps) : 60, FALSE);
        ShowChoice(dialog, settings.fps > 0);
        CheckDlgButton(dialog, TARNWAVE_SHOW_FPS, settings.show_fps ? BST_CHECKED : BST_UNCHECKED);
        SetWindowSubclass(GetDlgItem(dialog, TARNWAVE_FRAMES), SelectAllOnCtrlA, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case TARNWAVE_DISPLAY_RATE:
        case TARNWAVE_FIXED_RATE:
            ShowChoice(dialog, IsDlgButtonChecked(dialog, TARNWAVE_FIXED_RATE) == BST_CHECKED);
            return TRUE;
        case IDOK: {
            SaverSettings settings;
            if (IsDlgButtonChecked(dialog, TARNWAVE_FIXED_RATE) == BST_CHECKED) {
                BOOL number = FALSE;
                const UINT frames = GetDlgItemInt(dialog, TARNWAVE_FRAMES, &number, FALSE);
                if (!number || frames < 1 || frames > MostFrames) {
                    MessageBoxA(dialog, "The frame rate is from 1 to 1000 frames a second.", "Tarnwave",
                                MB_OK | MB_ICONWARNING);
                    FocusOnTheNumber(dialog);
                    return TRUE;
                }
                settings.fps = static_cast<int>(frames);
            }
            settings.show_fps = IsDlgButtonChecked(dialog, TARNWAVE_SHOW_FPS) == BST_CHECKED;
            if (!SaveSaverSettings(settings)) {
                MessageBoxA(dialog, "The settings could not be saved in the registry.", "Tarnwave",
                            MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

SaverSettings LoadSaverSettings()
{
    const RegistryKey key(false);
    SaverSettings settings;
    const DWORD frames = key.Read(FramesValue, 0);
    settings.fps = frames <= MostFrames ? static_cast<int>(frames) : 0;
    settings.show_fps = key.Read(ShowValue, 0) != 0;
    return settings;
}

bool EditSaverSettings(const WindowDesign&, unsigned long long owner)
{
    // The common controls of the manifest's version 6: the system's visual style.
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    const auto window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(owner));
    // -1: no such dialog among the resources (Tarnwave.exe renamed, say).
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(TARNWAVE_SETTINGS_DIALOG),
                           IsWindow(window) ? window : nullptr, SettingsProcedure, 0) != -1;
}
