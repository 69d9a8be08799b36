// What the Windows program tells its user outside its window: lines on the
// console it was started from, if any, and message boxes.
#pragma once

#include <string>

// A line on standard output or error, or on the console of the command
// prompt that started the program when neither was redirected; nothing
// where there is neither.
void WriteLine(const char* text, bool error);

// The text in lines a message box shows as they are: at most 60
// characters, broken at spaces, and a longer word broken every 60.
std::string FitForABox(const char* text);
