// Runs a render: makes the request's frames on several threads at once,
// each encoded where it was made, and hands them to the output in order.
#pragma once

#include "RenderRequest.h"

// The exit status: 0 when every frame went out, 1 when a frame could not be
// made (said on stderr). Throws for anything else that stops the render.
int Render(const RenderRequest& request);

// The threads a render uses unless told: one a processor.
int DefaultJobs();
