// The window's pictures put to the X server from shared memory without
// waiting for it. SDL's window surface puts each picture and then waits for
// the server to finish copying it (XSync), so the next frame cannot start
// until the server is done. Here there are two images: while the server
// copies one, the next frame is drawn into the other, and the server's
// completion event for a put says when its image may be written again.
// Everything happens on the one thread; the puts go over an X connection
// of our own, so that SDL's event loop never takes their completion events.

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
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl_window_, &width, &height);
        if (!gc_ || !MakeAll(width, height)) {
            reason = failure_.empty() ? "no shared-memory image" : failure_;
            failure_.clear();
            return false;
        }
        return true;
    }

    bool Begin(PixelTarget& pixels) override
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl_window_, &width, &height);
        if (width != width_ || height != height_) { // full screen, a new size: new images
            WaitForAll();
            for (auto& buffer : buffers_) Free(buffer);
            if (!MakeAll(width, height)) return false;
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
                pixels = {reinterpret_cast<std::uint8_t*>(image.data), image.bytes_per_line, width_, height_};
                drawn_ = pixels;
                return true;
            }
            if (!WaitForCompletion()) return Fail("the X server stopped answering");
        }
    }

    void End() override
    {
        if (overlay_) overlay_(drawn_);
        Buffer& buffer = buffers_[drawing_];
        XShmPutImage(display_, window_, gc_, buffer.image, 0, 0, 0, 0, static_cast<unsigned>(width_),
                     static_cast<unsigned>(height_), True);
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

    bool MakeAll(int width, int height)
    {
        width_ = width < 1 ? 1 : width;
        height_ = height < 1 ? 1 : height;
        for (auto& buffer : buffers_)
            if (!Make(buffer)) return false;
        return true;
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
        XNextEvent(display_, &event); // only completions come to this connection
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
    int width_ = 0, height_ = 0;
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
