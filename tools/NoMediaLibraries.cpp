// For builds without FFmpeg's libraries or libwebp: never reached, since
// the command line refuses what the build cannot write, but there to say so.

#include "FrameSinks.h"

#if TARNWAVE_NO_VIDEO
std::unique_ptr<FrameSink> MakeVideoSink(const RenderRequest&, const Plasma&)
{
    throw UsageError("this build of tarnwave-render writes no video");
}
#endif

#if TARNWAVE_NO_WEBP
std::unique_ptr<FrameSink> MakeWebpSink(const RenderRequest&, const Plasma&)
{
    throw UsageError("this build of tarnwave-render writes no WebP");
}
#endif
