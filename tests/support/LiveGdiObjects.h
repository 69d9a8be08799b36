// How many drawing objects the process holds, for leak checks, where the
// platform keeps count (Wine's GetGuiResources always answers 0).
#pragma once

#include <cstddef>
#include <optional>

#if defined(_WIN32)
#include "ModuleTarnwave.h"

inline std::optional<std::size_t> LiveGdiObjects()
{
    static const bool counted = [] {
        const HDC probe = CreateCompatibleDC(nullptr);
        const bool seen = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) > 0;
        DeleteDC(probe);
        return seen;
    }();
    if (!counted) return std::nullopt;
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}
#else
#include "Gdi.h"

inline std::optional<std::size_t> LiveGdiObjects()
{
    return gdi::LiveObjects();
}
#endif
