// The Win32 host's way in for tests: the same host, with the first show
// command given instead of read from how the program was started (Wine
// ignores a shortcut's "Minimised"; Windows hands it over in STARTUPINFO).
#pragma once

#include "Host.h"

// As RunWindowHost, with the window first shown by ShowWindow(window, show).
int RunWindowHostShown(const WindowDesign& design, const WindowFactory& make_window, int show,
                       const HostOptions& options = {});
