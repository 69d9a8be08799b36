// How a Windows device context shows the design's client area on a device
// of any size: logical units of the design mapped onto the largest fit
// with the aspect ratio kept, centred, and BitBlt into it stretching by the
// nearest pixel. At the design's own size the mapping is the identity.
#pragma once

#include "ModuleTarnwave.h"
#include "Placement.h"

inline void MapDesignOnto(HDC dc, int design_width, int design_height, int device_width, int device_height)
{
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    if (device_width == design_width && device_height == design_height) return;
    const Placement at = Fit(design_width, design_height, device_width, device_height);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, design_width, design_height, nullptr);
    SetViewportExtEx(dc, at.width, at.height, nullptr);
    SetViewportOrgEx(dc, at.x, at.y, nullptr);
    SetStretchBltMode(dc, COLORONCOLOR); // nearest pixel, no blending
}
