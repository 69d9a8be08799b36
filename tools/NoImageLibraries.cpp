// For builds without libpng or giflib (a build for running alone): never
// reached, since the command line refuses what the build cannot write, but
// there to say so.

#include "FrameSinks.h"

#if TARNWAVE_NO_PNG
std::unique_ptr<FrameSink> MakePngSink(const RenderRequest&, const Plasma&)
{
    throw UsageError("this build of tarnwave-render has no PNG support");
}
#endif

#if TARNWAVE_NO_GIF
std::unique_ptr<FrameSink> MakeGifSink(const RenderRequest&, const Plasma&)
{
    throw UsageError("this build of tarnwave-render has no GIF support");
}
#endif
