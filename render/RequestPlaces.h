// The parts of the command line that lay the picture out for a place or a
// screen: --for, --max-size and --screen.
#pragma once

#include <string_view>

#include "Formats.h"
#include "RenderRequest.h"
#include "RequestGiven.h"

// --for NAME, --max-size SIZE as they come.
void ReadPlace(std::string_view value, RenderRequest& request);
void ReadMaxSize(std::string_view value, RenderRequest& request);

// --for chooses the format, the layout and the quality itself: what it
// chooses, before the options are checked, and the frames its limits and
// screen allow, once the run is known.
void TakePlace(const Given& given, RenderRequest& request);
void LayOutPlace(Given& given, RenderRequest& request);

// --screen: frames of the screen's own shape, each pixel a whole square of
// it, as large as the tables hold.
void LayOutScreen(Given& given, const Format& format, RenderRequest& request);

// --max-size goes with a lossy format.
void CheckMaxSize(const Given& given, const Format& format);
