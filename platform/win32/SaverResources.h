// The screen saver's settings dialog, as its resource and its code (and the
// tests that drive it) know it.
#pragma once

#define TARNWAVE_SETTINGS_DIALOG 100
#define TARNWAVE_DISPLAY_RATE 101 // radio: the display's rate
#define TARNWAVE_FIXED_RATE 102   // radio: the number below
#define TARNWAVE_FRAMES 103       // edit: frames a second, 1..1000
#define TARNWAVE_SHOW_FPS 104     // check box: show the frame rate
