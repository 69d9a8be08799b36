// The window's pictures put to the X server from shared memory without
// waiting for it. SDL's window surface puts each picture and then waits for
// the server to finish copying it (XSync), so the next frame cannot start
// until the server is done. Here there are two images: while the server
// copies one, the next frame is drawn into the other, and the server's
// completion event for a put says when its image may be written again.
// Everything happens on the one thread; the puts go over an X connection
// of our own, so that SDL's event loop never takes their completion events.
//
// A picture scaled to the window (full screen, a screensaver) repeats most
// of its rows two or three times. The images then hold each row once, and
// the server puts each where it shows, a request a run of rows: the copy
// the server makes anyway, without ours before it. With the frame-rate
// overlay, which draws across rows, the images are the window's own size.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "Owned.h"
#include "Placement.h"
#include "XShmTarget.h"

namespace x11 {
namespace {

using gdi::DrawingFailure;
using gdi::PixelTarget;
using gdi::RowRun;
using gdi::ScaledPicture;
using gdi::Scaling;

// An X error met while a shared segment is attached (a remote server
// refusing it, say) fails the attach rather than the program.
int attach_error = 0;

int NoteAttachError(Display*, XErrorEvent* error)
{
    attach_error = error->error_code;
    return 0;
}

class ShmWindowTarget final : public gdi::ShownTarget {
public:
    explicit ShmWindowTarget(SDL_Window* window) : sdl_window_(window) {}
    ~ShmWindowTarget() override
    {
        if (!display_) return;
        WaitForAll(); // no image goes while the server may still read it
        for (auto& buffer : buffers_) Free(buffer);
        if (gc_) XFreeGC(display_.get(), gc_);
    }
    ShmWindowTarget(const ShmWindowTarget&) = delete;
    ShmWindowTarget& operator=(const ShmWindowTarget&) = delete;

    Outcome<void> Open() override
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdl_window_, &info) || info.subsystem != SDL_SYSWM_X11)
            return Failure{"the window is not on X"};
        window_ = info.info.x11.window;
        display_.reset(XOpenDisplay(DisplayString(info.info.x11.display)));
        if (!display_) return Failure{"no second connection to the X server"};
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!XShmQueryVersion(display_.get(), &major, &minor, &pixmaps)) return Failure{"the X server has no MIT-SHM"};
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_.get(), window_, &attributes))
            return Failure{"the window's visual is unknown"};
        // Our pixels are 32 bits, blue, green, red, unused in memory: a
        // depth-24 visual of those masks takes them as they are, on a
        // server of this machine's byte order.
        const Visual* visual = attributes.visual;
        const bool little_endian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
        if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
            visual->blue_mask != 0xFF || ImageByteOrder(display_.get()) != (little_endian ? LSBFirst : MSBFirst)) {
            return Failure{"the window's visual needs its pixels converted"};
        }
        visual_ = attributes.visual;
        completion_ = XShmGetEventBase(display_.get()) + ShmCompletion;
        gc_ = XCreateGC(display_.get(), window_, 0, nullptr);
        if (gc_) XSetForeground(display_.get(), gc_, 0);     // black, for the bars around a picture
        XSelectInput(display_.get(), window_, ExposureMask); // bars uncovered are drawn again
        const auto [width, height] = WindowSize();
        if (!gc_) return Failure{"no graphics context on the window"};
        try {
            MakeAll(width, height, false);
        } catch (const CannotMake& failure) {
            return Failure{failure.why};
        }
        return {};
    }

    bool Begin(PixelTarget& pixels, Scaling* scaling) override
    {
        const auto [width, height] = WindowSize();
        scaling_ = scaling;
        // The overlay draws across rows: then the images are the window's.
        picture_ = scaling && !overlay_ ? &scaling->On(width, height) : nullptr;
        const bool rows_once = picture_ && picture_->at.width > 0 && picture_->at.height > 0;
        if (width != window_width_ || height != window_height_ || rows_once != rows_once_) { // a new size: new images
            WaitForAll();
            for (auto& buffer : buffers_) Free(buffer);
            try {
                MakeAll(width, height, rows_once);
            } catch (const CannotMake& failure) {
                throw DrawingFailure(failure.why);
            }
        }
        TakeCompletions();
        // The image the server is done with; while both are being read, the
        // next completion is waited for.
        for (;;) {
            for (std::size_t i = 0; i < buffers_.size(); ++i) {
                const std::size_t candidate = (next_ + i) % buffers_.size();
                if (buffers_[candidate].busy) continue;
                drawing_ = candidate;
                next_ = (candidate + 1) % buffers_.size();
                XImage& image = *buffers_[candidate].image;
                pixels = {reinterpret_cast<std::uint8_t*>(image.data),
                          image.bytes_per_line,
                          window_width_,
                          window_height_,
                          false,
                          rows_once_};
                drawn_ = pixels;
                return true;
            }
            WaitForCompletion();
        }
    }

    void End() override
    {
        Buffer& buffer = buffers_[drawing_];
        if (!rows_once_) {
            DrawOverlay(drawn_, scaling_);
            XShmPutImage(display_.get(), window_, gc_, buffer.image, 0, 0, 0, 0, static_cast<unsigned>(width_),
                         static_cast<unsigned>(height_), True);
        } else {
            if (bars_uncovered_) {
                FillBars(picture_->bars);
                bars_uncovered_ = false;
            }
            // The last put's completion says the server is done with the image.
            const Placement& at = picture_->at;
            const std::vector<RowRun>& runs = picture_->runs;
            for (std::size_t i = 0; i < runs.size(); ++i)
                XShmPutImage(display_.get(), window_, gc_, buffer.image, 0, runs[i].logical, at.x, at.y + runs[i].first,
                             static_cast<unsigned>(at.width), static_cast<unsigned>(runs[i].count),
                             i + 1 == runs.size());
        }
        buffer.busy = true;
        XFlush(display_.get());
    }

private:
    struct Buffer {
        XShmSegmentInfo segment{};
        XImage* image = nullptr;
        bool busy = false; // put, and not yet copied by the server
    };

    // The window's size, a pixel at least each way (a window being made may
    // have none yet).
    std::pair<int, int> WindowSize() const
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl_window_, &width, &height);
        return {width < 1 ? 1 : width, height < 1 ? 1 : height};
    }

    // Whatever stops the images being made, before the window is drawn
    // (Open), or after (Begin).
    struct CannotMake {
        const char* why;
    };
    [[noreturn]] static void Fail(const char* why) { throw CannotMake{why}; }

    // The images for the window's size: each row of the picture once, when
    // the picture is scaled and the server repeats its rows, else the
    // window's whole size.
    void MakeAll(int width, int height, bool rows_once)
    {
        window_width_ = width;
        window_height_ = height;
        rows_once_ = rows_once;
        // Rows of a whole number of 32 bytes, for stores past the cache.
        width_ = rows_once_ ? (picture_->at.width + 7) / 8 * 8 : window_width_;
        height_ = rows_once_ ? picture_->logical_height : window_height_;
        bars_uncovered_ = true; // a new picture is framed anew
        for (auto& buffer : buffers_) Make(buffer);
    }

    // The black around the picture, drawn by the server.
    void FillBars(const std::vector<Placement>& bars)
    {
        XRectangle rectangles[4];
        int count = 0;
        for (const Placement& bar : bars)
            rectangles[count++] = {static_cast<short>(bar.x), static_cast<short>(bar.y),
                                   static_cast<unsigned short>(bar.width), static_cast<unsigned short>(bar.height)};
        if (count) XFillRectangles(display_.get(), window_, gc_, rectangles, count);
    }

    void Make(Buffer& buffer)
    {
        buffer.image = XShmCreateImage(display_.get(), visual_, 24, ZPixmap, nullptr, &buffer.segment,
                                       static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        if (!buffer.image) Fail("no shared-memory image");
        if (buffer.image->bits_per_pixel != 32) Fail("the server's images are not 32 bits a pixel");
        const std::size_t size = static_cast<std::size_t>(buffer.image->bytes_per_line) * buffer.image->height;
        buffer.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (buffer.segment.shmid < 0) Fail("no shared memory for the image");
        buffer.segment.shmaddr = buffer.image->data = static_cast<char*>(shmat(buffer.segment.shmid, nullptr, 0));
        if (buffer.segment.shmaddr == reinterpret_cast<char*>(-1)) {
            buffer.segment.shmaddr = buffer.image->data = nullptr;
            shmctl(buffer.segment.shmid, IPC_RMID, nullptr);
            Fail("no shared memory for the image");
        }
        buffer.segment.readOnly = True;
        attach_error = 0;
        const XErrorHandler before = XSetErrorHandler(NoteAttachError);
        const Status attached = XShmAttach(display_.get(), &buffer.segment);
        XSync(display_.get(), False);
        XSetErrorHandler(before);
        // Marked for removal now: it goes with the last detach, even if we crash.
        shmctl(buffer.segment.shmid, IPC_RMID, nullptr);
        if (!attached || attach_error) {
            shmdt(buffer.segment.shmaddr);
            buffer.segment.shmaddr = buffer.image->data = nullptr;
            Fail("the X server cannot share memory with us (a remote display?)");
        }
        buffer.busy = false;
    }

    void Free(Buffer& buffer)
    {
        if (!buffer.image) return;
        if (buffer.segment.shmaddr) {
            XShmDetach(display_.get(), &buffer.segment);
            XSync(display_.get(), False);
            shmdt(buffer.segment.shmaddr);
        }
        buffer.image->data = nullptr; // the segment's, not Xlib's to free
        XDestroyImage(buffer.image);
        buffer = Buffer{};
    }

    void MarkDone(const XEvent& event)
    {
        if (event.type == Expose) bars_uncovered_ = true;
        if (event.type != completion_) return;
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
        for (auto& buffer : buffers_)
            if (buffer.image && buffer.segment.shmseg == done.shmseg) buffer.busy = false;
    }

    // The completions that have come, without waiting.
    void TakeCompletions()
    {
        while (XEventsQueued(display_.get(), QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display_.get(), &event);
            MarkDone(event);
        }
    }

    // Blocks until the server sends something (only completions, exposures
    // and errors come to this connection), or, when nothing comes for a
    // while, until it has done all it was sent. What came may be only an
    // error (a put on a window another client destroyed), with no event
    // behind it for XNextEvent to wait for: what came is read first, and
    // without an event among it, the server is waited on to finish.
    void WaitForCompletion()
    {
        pollfd readable{ConnectionNumber(display_.get()), POLLIN, 0};
        if ((XPending(display_.get()) > 0 || poll(&readable, 1, 100) > 0) &&
            XEventsQueued(display_.get(), QueuedAfterReading) > 0) {
            TakeCompletions();
            return;
        }
        WaitForAll();
    }

    // Every put done, its completion taken. A put the server refused (the
    // window gone, say: the host hears of that from the error) sends none,
    // and its image is free again all the same.
    void WaitForAll()
    {
        XSync(display_.get(), False);
        TakeCompletions();
        for (auto& buffer : buffers_) buffer.busy = false;
    }

    SDL_Window* sdl_window_;
    Owned<Display, XCloseDisplay> display_; // ours, beside SDL's
    Window window_ = 0;
    Visual* visual_ = nullptr;
    GC gc_ = nullptr;
    int completion_ = 0; // the completion event's type
    int window_width_ = 0, window_height_ = 0;
    int width_ = 0, height_ = 0; // of the images
    bool rows_once_ = false;
    Scaling* scaling_ = nullptr;             // the window context's, for this Begin and End
    const ScaledPicture* picture_ = nullptr; // where the server puts the rows; none: the image as it is
    bool bars_uncovered_ = false;
    std::array<Buffer, 2> buffers_;
    std::size_t drawing_ = 0, next_ = 0;
    PixelTarget drawn_;
};

} // namespace

Outcome<std::unique_ptr<gdi::ShownTarget>> OpenXShmTarget(SDL_Window* window)
{
    return gdi::Opened(std::make_unique<ShmWindowTarget>(window));
}

} // namespace x11
