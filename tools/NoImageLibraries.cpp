// For builds without libpng and giflib (the Windows cross build): the
// formats that need them are refused as arguments are.

#include "FrameSinks.h"

std::unique_ptr<FrameSink> MakePngSink(const RenderRequest&, const Plasma&)
{
    throw UsageError("this build of tarnwave-render has no PNG support");
}

std::unique_ptr<FrameSink> MakeGifSink(const RenderRequest&, const Plasma&)
{
    throw UsageError("this build of tarnwave-render has no GIF support");
}
