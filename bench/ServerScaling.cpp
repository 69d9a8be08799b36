// The other way to fill a screen with the 601 x 400 frame: let the X server
// scale it. Each frame goes at its own size into a pixmap through MIT-SHM,
// and XRender composites it over the picture's place with a nearest-filter
// transform: the program makes a quarter of a million pixels a frame, not
// 1622 x 400 of them, and the server samples and copies. Real servers do
// that on the GPU; Xvfb does it with pixman, on the CPU, where it can be
// counted. present_cost runs this beside tarnwave to compare the two.
//
// Before it starts pacing it checks the sampling: the first frame is read
// back from the screen and each pixel compared with the frame pixel under
// its centre, which is what tarnwave shows. It prints the count.
//
//   server_scaling [FPS, default 60]   (on $DISPLAY, over the whole screen)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Placement.h"
#include "Plasma.h"
#include "Synthesis.h"

namespace {

constexpr int Width = 601, Height = 400;

volatile std::sig_atomic_t stopping = 0;

void Stop(int)
{
    stopping = 1;
}

std::uint32_t Pixel(const RGBQUAD& colour)
{
    return static_cast<std::uint32_t>(colour.rgbRed) << 16 | static_cast<std::uint32_t>(colour.rgbGreen) << 8 |
           colour.rgbBlue;
}

// One frame, through the palette, into 32-bit pixels of `pitch` bytes a row.
void Draw(const Plasma& plasma, FrameSynthesis& synthesis, std::int16_t phase, char* pixels, int pitch)
{
    std::uint8_t row[Width];
    synthesis.BeginFrame(phase);
    for (int y = 0; y < Height; ++y) {
        synthesis.Row(static_cast<std::int16_t>(y), row);
        auto* to = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < Width; ++x) to[x] = Pixel(plasma.Colours()[row[x]]);
    }
}

// Device pixels of the picture that are not the frame pixel under their centre.
long Misplaced(Display* display, Window window, const Placement& at, const char* frame, int pitch)
{
    XImage* shown = XGetImage(display, window, at.x, at.y, static_cast<unsigned>(at.width),
                              static_cast<unsigned>(at.height), 0xFFFFFF, ZPixmap);
    if (!shown) return -1;
    long wrong = 0;
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x) {
            const int fx = LogicalUnder(x, Width, at.width), fy = LogicalUnder(y, Height, at.height);
            std::uint32_t expected;
            std::memcpy(&expected, frame + static_cast<std::ptrdiff_t>(fy) * pitch + 4 * fx, 4);
            wrong += (XGetPixel(shown, x, y) & 0xFFFFFF) != expected;
        }
    XDestroyImage(shown);
    return wrong;
}

} // namespace

int main(int argc, char** argv)
{
    const int fps = argc > 1 ? std::atoi(argv[1]) : 60;
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "server_scaling: no display\n");
        return 1;
    }
    int render_events = 0, render_errors = 0;
    if (!XShmQueryExtension(display) || !XRenderQueryExtension(display, &render_events, &render_errors)) {
        std::fprintf(stderr, "server_scaling: the server lacks MIT-SHM or XRender\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int screen_width = DisplayWidth(display, screen), screen_height = DisplayHeight(display, screen);
    const Placement at = Fit(Width, Height, screen_width, screen_height);
    Visual* visual = DefaultVisual(display, screen);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(screen_width),
                                        static_cast<unsigned>(screen_height), 0, 24, InputOutput, visual,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    XStoreName(display, window, "Tarnwave");
    XMapWindow(display, window);

    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment, Width, Height);
    if (!image || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "server_scaling: the screen takes no 32-bit shared-memory image\n");
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * Height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = True;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);

    const Pixmap frame = XCreatePixmap(display, window, Width, Height, 24);
    const GC gc = XCreateGC(display, frame, 0, nullptr);
    XRenderPictFormat* format = XRenderFindVisualFormat(display, visual);
    const Picture source = XRenderCreatePicture(display, frame, format, 0, nullptr);
    const Picture target = XRenderCreatePicture(display, window, format, 0, nullptr);
    // Target pixel (x, y) of the picture samples the frame at (x × 601/width, y × 400/height).
    XTransform scale{};
    scale.matrix[0][0] = XDoubleToFixed(static_cast<double>(Width) / at.width);
    scale.matrix[1][1] = XDoubleToFixed(static_cast<double>(Height) / at.height);
    scale.matrix[2][2] = XDoubleToFixed(1);
    XRenderSetPictureTransform(display, source, &scale);
    XRenderSetPictureFilter(display, source, FilterNearest, nullptr, 0);

    const Plasma plasma;
    FrameSynthesis synthesis(plasma, Width, Height);
    std::int16_t phase = NextPhase(0);
    auto show = [&] {
        Draw(plasma, synthesis, phase, image->data, image->bytes_per_line);
        XShmPutImage(display, frame, gc, image, 0, 0, 0, 0, Width, Height, False);
        XRenderComposite(display, PictOpSrc, source, None, target, 0, 0, 0, 0, at.x, at.y,
                         static_cast<unsigned>(at.width), static_cast<unsigned>(at.height));
        XSync(display, False); // the server is done with the image before it is drawn again
    };
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // mapped
    show();
    const long wrong = Misplaced(display, window, at, image->data, image->bytes_per_line);
    std::fprintf(stderr,
                 "server_scaling: %dx%d on %dx%d: %ld of %ld pixels are not the frame pixel under their centre\n",
                 Width, Height, at.width, at.height, wrong, static_cast<long>(at.width) * at.height);

    const auto period = std::chrono::nanoseconds(1'000'000'000 / (fps > 0 ? fps : 60));
    auto next = std::chrono::steady_clock::now();
    while (!stopping) {
        phase = NextPhase(phase);
        show();
        next += period;
        std::this_thread::sleep_until(next);
    }

    XRenderFreePicture(display, source);
    XRenderFreePicture(display, target);
    XFreeGC(display, gc);
    XFreePixmap(display, frame);
    XShmDetach(display, &segment);
    XSync(display, False);
    shmdt(segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
