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
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "Placement.h"
#include "SdlWindowTarget.h"
#include "ShownTarget.h"

namespace gdi {
namespace {

// An X error met while a shared segment is attached (a remote server
// refusing it, say) fails the attach rather than the program.
int attach_error = 0;

int NoteAttachError(Display*, XErrorEvent* error)
{
    attach_error = error->error_code;
    return 0;
}

class ShmWindowTarget final : public ShownTarget {
public:
    explicit ShmWindowTarget(SDL_Window* window) : sdl_window_(window) {}
    ~ShmWindowTarget() override
    {
        if (!display_) return;
        WaitForAll(); // no image goes while the server may still read it
        for (auto& buffer : buffers_) Free(buffer);
        if (gc_) XFreeGC(display_, gc_);
        XCloseDisplay(display_);
    }
    ShmWindowTarget(const ShmWindowTarget&) = delete;
    ShmWindowTarget& operator=(const ShmWindowTarget&) = delete;

    bool Open(std::string& reason) override
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdl_window_, &info) || info.subsystem != SDL_SYSWM_X11) {
            reason = "the window is not on X";
            return false;
        }
        window_ = info.info.x11.window;
        display_ = XOpenDisplay(DisplayString(info.info.x11.display));
        if (!display_) {
            reason = "no second connection to the X server";
            return false;
        }
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!XShmQueryVersion(display_, &major, &minor, &pixmaps)) {
            reason = "the X server has no MIT-SHM";
            return false;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window_, &attributes)) {
            reason = "the window's visual is unknown";
            return false;
        }
        // Our pixels are 32 bits, blue, green, red, unused in memory: a
        // depth-24 visual of those masks takes them as they are, on a
        // server of this machine's byte order.
        const Visual* visual = attributes.visual;
        const bool little_endian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
        if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
            visual->blue_mask != 0xFF || ImageByteOrder(display_) != (little_endian ? LSBFirst : MSBFirst)) {
            reason = "the window's visual needs its pixels converted";
            return false;
        }
        visual_ = attributes.visual;
        completion_ = XShmGetEventBase(display_) + ShmCompletion;
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        if (gc_) XSetForeground(display_, gc_, 0); // black, for the bars around a picture
        XSelectInput(display_, window_, ExposureMask); // bars uncovered are drawn again
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl_window_, &width, &height);
        if (!gc_ || !MakeAll(width, height)) {
            reason = failure_.empty() ? "no shared-memory image" : failure_;
            failure_.clear();
            return false;
        }
        return true;
    }

    void SetLogicalSize(int width, int height) override
    {
        logical_width_ = width;
        logical_height_ = height;
    }

    bool Begin(PixelTarget& pixels) override
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl_window_, &width, &height);
        const bool rows_once = logical_width_ > 0 && logical_height_ > 0 && !overlay_;
        if (width != window_width_ || height != window_height_ || rows_once != rows_once_) { // a new size: new images
            WaitForAll();
            for (auto& buffer : buffers_) Free(buffer);
            if (!MakeAll(width, height, rows_once)) return false;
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
                pixels = {reinterpret_cast<std::uint8_t*>(image.data), image.bytes_per_line, window_width_,
                          window_height_, false, rows_once_};
                drawn_ = pixels;
                return true;
            }
            if (!WaitForCompletion()) return Fail("the X server stopped answering");
        }
    }

    void End() override
    {
        Buffer& buffer = buffers_[drawing_];
        if (!rows_once_) {
            if (overlay_) overlay_(drawn_);
            XShmPutImage(display_, window_, gc_, buffer.image, 0, 0, 0, 0, static_cast<unsigned>(width_),
                         static_cast<unsigned>(height_), True);
        } else {
            if (bars_uncovered_) {
                if (!bars_.empty()) XFillRectangles(display_, window_, gc_, bars_.data(), static_cast<int>(bars_.size()));
                bars_uncovered_ = false;
            }
            // The last put's completion says the server is done with the image.
            for (std::size_t i = 0; i < runs_.size(); ++i)
                XShmPutImage(display_, window_, gc_, buffer.image, 0, runs_[i].logical, picture_.x,
                             picture_.y + runs_[i].first, static_cast<unsigned>(picture_.width),
                             static_cast<unsigned>(runs_[i].count), i + 1 == runs_.size());
        }
        buffer.busy = true;
        XFlush(display_);
    }

private:
    struct Buffer {
        XShmSegmentInfo segment{};
        XImage* image = nullptr;
        bool busy = false; // put, and not yet copied by the server
    };

    bool Fail(const char* why)
    {
        failure_ = why;
        return false;
    }

    bool MakeAll(int width, int height, bool rows_once = false)
    {
        window_width_ = width < 1 ? 1 : width;
        window_height_ = height < 1 ? 1 : height;
        picture_ = Fit(logical_width_, logical_height_, window_width_, window_height_);
        rows_once_ = rows_once && picture_.width > 0 && picture_.height > 0;
        // Rows of a whole number of 32 bytes, for stores past the cache.
        width_ = rows_once_ ? (picture_.width + 7) / 8 * 8 : window_width_;
        height_ = rows_once_ ? logical_height_ : window_height_;
        if (rows_once_) Plan();
        for (auto& buffer : buffers_)
            if (!Make(buffer)) return false;
        return true;
    }

    // Which logical row each run of the picture's rows shows, consecutive
    // logical rows in one run; and the black bars around the picture.
    void Plan()
    {
        runs_.clear();
        for (int r = 0; r < picture_.height;) {
            const int logical = LogicalUnder(r, logical_height_, picture_.height);
            int count = 1;
            while (r + count < picture_.height &&
                   LogicalUnder(r + count, logical_height_, picture_.height) == logical + count)
                ++count;
            runs_.push_back({r, logical, count});
            r += count;
        }
        bars_.clear();
        const auto bar = [&](int x, int y, int w, int h) {
            if (w > 0 && h > 0)
                bars_.push_back({static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                                 static_cast<unsigned short>(h)});
        };
        const int right = picture_.x + picture_.width, bottom = picture_.y + picture_.height;
        bar(0, 0, window_width_, picture_.y);
        bar(0, bottom, window_width_, window_height_ - bottom);
        bar(0, picture_.y, picture_.x, picture_.height);
        bar(right, picture_.y, window_width_ - right, picture_.height);
        bars_uncovered_ = true;
    }

    bool Make(Buffer& buffer)
    {
        buffer.image = XShmCreateImage(display_, visual_, 24, ZPixmap, nullptr, &buffer.segment,
                                       static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        if (!buffer.image) return Fail("no shared-memory image");
        if (buffer.image->bits_per_pixel != 32) return Fail("the server's images are not 32 bits a pixel");
        const std::size_t size = static_cast<std::size_t>(buffer.image->bytes_per_line) * buffer.image->height;
        buffer.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (buffer.segment.shmid < 0) return Fail("no shared memory for the image");
        buffer.segment.shmaddr = buffer.image->data = static_cast<char*>(shmat(buffer.segment.shmid, nullptr, 0));
        if (buffer.segment.shmaddr == reinterpret_cast<char*>(-1)) {
            buffer.segment.shmaddr = buffer.image->data = nullptr;
            shmctl(buffer.segment.shmid, IPC_RMID, nullptr);
            return Fail("no shared memory for the image");
        }
        buffer.segment.readOnly = True;
        attach_error = 0;
        const XErrorHandler before = XSetErrorHandler(NoteAttachError);
        const Status attached = XShmAttach(display_, &buffer.segment);
        XSync(display_, False);
        XSetErrorHandler(before);
        // Marked for removal now: it goes with the last detach, even if we crash.
        shmctl(buffer.segment.shmid, IPC_RMID, nullptr);
        if (!attached || attach_error) {
            shmdt(buffer.segment.shmaddr);
            buffer.segment.shmaddr = buffer.image->data = nullptr;
            return Fail("the X server cannot share memory with us (a remote display?)");
        }
        buffer.busy = false;
        return true;
    }

    void Free(Buffer& buffer)
    {
        if (!buffer.image) return;
        if (buffer.segment.shmaddr) {
            XShmDetach(display_, &buffer.segment);
            XSync(display_, False);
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
        while (XEventsQueued(display_, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            MarkDone(event);
        }
    }

    bool WaitForCompletion()
    {
        XEvent event;
        XNextEvent(display_, &event); // only completions and exposures come to this connection
        MarkDone(event);
        return true;
    }

    void WaitForAll()
    {
        XSync(display_, False); // every put done, its completion queued
        TakeCompletions();
    }

    SDL_Window* sdl_window_;
    Display* display_ = nullptr; // ours, beside SDL's
    Window window_ = 0;
    Visual* visual_ = nullptr;
    GC gc_ = nullptr;
    int completion_ = 0; // the completion event's type
    int window_width_ = 0, window_height_ = 0;
    int width_ = 0, height_ = 0; // of the images
    int logical_width_ = 0, logical_height_ = 0;
    bool rows_once_ = false;
    Placement picture_;
    struct Run {
        int first, logical, count; // picture rows first .. first+count-1 show logical rows from `logical` on
    };
    std::vector<Run> runs_;
    std::vector<XRectangle> bars_;
    bool bars_uncovered_ = false;
    std::array<Buffer, 2> buffers_;
    std::size_t drawing_ = 0, next_ = 0;
    PixelTarget drawn_;
};

} // namespace

std::unique_ptr<ShownTarget> OpenShownTarget(SDL_Window* window, std::string& reason)
{
    const char* asked = std::getenv("TARNWAVE_PRESENT");
    if (!asked || std::strcmp(asked, "sdl") != 0) {
        auto shared = std::make_unique<ShmWindowTarget>(window);
        std::string why_not;
        if (shared->Open(why_not)) return shared;
    }
    auto sdl = std::make_unique<SdlWindowTarget>(window);
    if (!sdl->Open(reason)) return nullptr;
    return sdl;
}

} // namespace gdi
