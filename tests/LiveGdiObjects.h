// How many drawing objects the process holds, for leak checks.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#include "ModuleTarnwave.h"

inline std::size_t LiveGdiObjects()
{
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}
#else
#include "Gdi.h"

inline std::size_t LiveGdiObjects()
{
    return gdi::LiveObjects();
}
#endif
