// What --help shows on Windows, as /? does: each option of the table in ProgramOptions.h that
// this platform takes, and what it does.
#include "Host.h"

// For a message box, whose font is proportional: no columns.
const char* const HelpText =
    "Tarnwave 1.00: an animated palette plasma in a window of its own, until it is closed "
    "(q, Esc or the close button). P switches between the pace given (else the display's rate) and as fast as it can.\n"
    "\n"
    "Tarnwave.exe [--fullscreen] [--fps display | --fps N | --delay USEC] [--show-fps]\n"
    "\n"
    "--fullscreen: start full screen. F11 or Alt+Enter toggles it, Esc leaves it.\n"
    "--fps display: as many frames a second as the display shows.\n"
    "--fps N: at most N frames a second, 1 to 1000; 0, the default, as fast as they come.\n"
    "--delay USEC: microseconds from one frame to the next, 0 to 10000000.\n"
    "--show-fps: the frames a second and the load over the top-left corner.\n"
    "--help or /?: this help. --version: the version.\n"
    "\n"
    "Unpaced, a 60 Hz display shows about one frame in 30: --fps display paces it to the display.\n"
    "\n"
    "Tarnwave.scr is the screen saver: Tarnwave.scr /? lists its commands.";

// Shown by main when a program named .scr is given /?, -? or /help alone. It has to agree with
// RunScreenSaver, which lowers the letter's case and takes a dash for the slash. Adjacent literals
// join with nothing between them, so the space after "follow" is what parts it from the dash on
// the next line.
const char* const SaverHelpText =
    "Tarnwave.scr, the screen saver, as Windows starts it:\n"
    "\n"
    "/s: full screen on every monitor, until a key, a click or the mouse moves.\n"
    "/p HWND or /p:HWND: a preview inside that window, until the window goes.\n"
    "/c, or nothing: its settings. /c:HWND: its settings, owned by that window.\n"
    "\n"
    "HWND is a window handle, decimal or 0x-hex. The letters may be capitals, and may follow "
    "- instead of /: -s is /s. Tarnwave.exe --help gives the window program's options.";

// Follows the mistake in UsageError's box after a blank line, so it stands as a full sentence.
const char* const HelpHint = "Tarnwave.exe --help lists the options.";
// SaverUsageError's counterpart: it names /? because RunScreenSaver refuses --help, whose second
// character is a dash and not s, p or c.
const char* const SaverHelpHint = "Tarnwave.scr /? lists its commands.";
