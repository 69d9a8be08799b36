// What the Windows program tells its user outside its window: lines on the
// console it was started from, if any, and message boxes.
#pragma once

#include <string>

// A line on standard output or error, or on the console of the command
// prompt that started the program when neither was redirected; nothing
// where there is neither.
void WriteLine(const char* text, bool error);

// The text with a line break in every word too long for a message box.
std::string FitForABox(const char* text);
