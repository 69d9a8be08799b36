// What --help shows on Linux: each option of the table in ProgramOptions.h that
// this platform takes, and what it does.
#include "Host.h"

// For a terminal, in columns.
const char* const HelpText =
    "usage: tarnwave [--fullscreen | --window | --root | --window-id ID]\n"
    "                [--fps N | --fps display | --delay USEC] [--show-fps]\n"
    "       tarnwave --saver [--idle SECONDS] | --background [--animate-on-battery]\n"
    "An animated palette plasma in a window of its own, until it is closed:\n"
    "q, Esc or the window's close button. P switches between the pace given\n"
    "(else the display's rate) and as fast as it can.\n"
    "\n"
    "  --fullscreen     start full screen (F11 or Alt+Enter toggles, Esc leaves)\n"
    "  --window         in a window of its own, the default\n"
    "  --root           draw on XScreenSaver's window, or the root window (X only)\n"
    "  --window-id ID   draw on the X window ID, decimal or 0x-hex (X only)\n"
    "  --saver          the screensaver on a Wayland desktop: after the session is\n"
    "                   idle, every output until a key, a click or a move; then\n"
    "                   again, until ended (tarnwave-autostart add saver)\n"
    "  --idle SECONDS   the screensaver's idle time, 1..86400; 180 by default\n"
    "  --background     the desktop's live background on every output, on sway\n"
    "                   and KDE Plasma (tarnwave-autostart add background)\n"
    "  --animate-on-battery  the background moves on battery too; else it holds\n"
    "                   still there\n"
    "  --fps display    as many frames a second as the display shows (the\n"
    "                   screensavers' default)\n"
    "  --fps N          at most N frames a second, 1..1000; 0 as fast as they\n"
    "                   come, a window's default\n"
    "  --delay USEC     microseconds from one frame to the next, as XScreenSaver's\n"
    "                   hacks take it, 0..10000000; 0 as fast as they come\n"
    "  --show-fps       frames a second and the load over the top-left corner\n"
    "  --no-fps         no frame rate drawn, the default: turns off a --show-fps\n"
    "                   before it\n"
    "  --help           this help\n"
    "  --version        the version\n"
    "\n"
    "Unpaced, a 60 Hz display shows about one frame in 30 and the loop flashes\n"
    "by in half a second: --fps display paces it to the display.\n"
    "Taken as every XScreenSaver hack takes them, and of no effect here:\n"
    "--install, --noinstall, --visual NAME, --mono, --pair.";

// A screen saver's commands are Windows'.
const char* const SaverHelpText =
    "The screen saver's commands (/s, /p HWND, /c) are Windows'; here "
    "XScreenSaver runs tarnwave --root.";
// Boxed puts this after the mistake, as a paragraph of its own, so it is a whole sentence with its
// full stop. The console's ShowMessage ignores the boxed words and prints only the line that
// already ends in "try tarnwave --help"; the text must still be a real string, as Boxed appends it
// whichever way the message is shown. Host.h has to be included above: its extern declarations
// give these constants external linkage, which a const at namespace scope would otherwise lack,
// and StartUp.cpp could not link to them.
const char* const HelpHint = "tarnwave --help lists the options.";
// Copies the pointer, so both names share one text and a change to HelpHint shows in both. It is
// needed here too, because main tests the program's name for .scr on every platform: a copy run
// under such a name reads the screen saver's commands, and a mistake in them goes through
// SaverUsageError.
const char* const SaverHelpHint = HelpHint;
