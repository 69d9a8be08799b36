// The window's pictures handed to a Wayland compositor in shared-memory
// buffers of our own. SDL's window surface on Wayland is a GL texture drawn
// by a renderer (llvmpipe where there is no GPU), several times the cost of
// the picture itself; here the compositor reads our pixels as they are.
//
// SDL keeps the window: its surface, role, decorations, scale and events.
// We only attach, damage and commit buffers on its surface, sized as SDL
// says the window is in pixels (twice the window each way on a scale-2
// output, the scale SDL sets on the surface). Each buffer is written again
// only once the compositor has released it. Our objects live on an event
// queue of our own, read from the one connection SDL has made, so that
// SDL's event loop never dispatches their events, nor we SDL's.
//
// The compositor also says when it wants the next picture (a frame
// callback): that is the display's pace, and it never comes while nothing
// of the window is shown (minimised, hidden, on another workspace).

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "Owned.h"
#include "WaylandShmTarget.h"
#include "WaylandDisplay.h"

namespace wayland {
namespace {

using gdi::DrawingFailure;
using gdi::PixelTarget;
using gdi::Scaling;

void DestroyWrapper(wl_surface* wrapper)
{
    wl_proxy_wrapper_destroy(wrapper);
}

// Buffers for a window of one size in pixels, all in one piece of memory
// shared with the compositor.
struct Buffer {
    Owned<wl_buffer, wl_buffer_destroy> buffer;
    std::uint8_t* pixels = nullptr;
    bool busy = false; // committed, and not yet released
};

struct Pool {
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    std::uint8_t* memory = nullptr;
    std::size_t size = 0;
    // Three: one shown, one waiting to be, one being drawn.
    std::array<Buffer, 3> buffers;

    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool()
    {
        for (Buffer& buffer : buffers) buffer.buffer.reset();
        if (memory) munmap(memory, size);
    }
};

class WaylandShmTarget final : public gdi::ShownTarget {
public:
    explicit WaylandShmTarget(SDL_Window* window) : sdl_window_(window) {}
    ~WaylandShmTarget() override
    {
        // Everything of ours goes before the queue its events come to.
        retired_.reset();
        pool_.reset();
        frame_.reset();
        inhibitor_.reset();
        idle_manager_.reset();
        shm_.reset();
        registry_.reset();
        surface_.reset();
        if (display_) wl_display_flush(display_);
        queue_.reset();
    }
    WaylandShmTarget(const WaylandShmTarget&) = delete;
    WaylandShmTarget& operator=(const WaylandShmTarget&) = delete;

    Outcome<void> Open() override
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdl_window_, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
            return Failure{"the window is not on Wayland"};
        display_ = info.info.wl.display;
        queue_.reset(wl_display_create_queue(display_));
        if (!queue_) return Failure{"no event queue of our own on the Wayland connection"};
        // Proxies made through a wrapper belong to our queue, and so do
        // those made from them (the pool, its buffers, frame callbacks).
        auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), queue_.get());
        registry_.reset(wl_display_get_registry(display));
        wl_proxy_wrapper_destroy(display);
        static const wl_registry_listener globals = {Global, GlobalGone};
        wl_registry_add_listener(registry_.get(), &globals, this);
        surface_.reset(static_cast<wl_surface*>(wl_proxy_create_wrapper(info.info.wl.surface)));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_.get()), queue_.get());
        if (wl_display_roundtrip_queue(display_, queue_.get()) < 0)
            return Failure{"the Wayland compositor stopped answering"};
        if (!shm_) return Failure{"the Wayland compositor shares no memory (wl_shm)"};
        return {};
    }

    bool Begin(PixelTarget& pixels, Scaling* scaling) override
    {
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(sdl_window_, &width, &height);
        width = width < 1 ? 1 : width;
        height = height < 1 ? 1 : height;
        if (!pool_ || width != pool_->width || height != pool_->height) Make(width, height);
        scaling_ = scaling;
        // A buffer the compositor is done with; while it holds them all, a
        // short wait for one, else this picture is not drawn: a compositor
        // may keep the buffers of a window it does not show.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        for (;;) {
            TakeEvents(0);
            auto& buffers = pool_->buffers;
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                Buffer& buffer = buffers[(next_ + i) % buffers.size()];
                if (buffer.busy) continue;
                drawing_ = &buffer;
                next_ = (next_ + i + 1) % buffers.size();
                pixels = {buffer.pixels, pool_->stride, width, height};
                pixels.opaque = true;
                drawn_ = pixels;
                return true;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            TakeEvents(static_cast<int>(left.count()));
        }
    }

    void End() override
    {
        DrawOverlay(drawn_, scaling_);
        wl_surface* surface = surface_.get();
        wl_surface_attach(surface, drawing_->buffer.get(), 0, 0);
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
            wl_surface_damage_buffer(surface, 0, 0, pool_->width, pool_->height);
        else
            wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
        if (!frame_) {
            frame_.reset(wl_surface_frame(surface));
            static const wl_callback_listener done = {FrameDone};
            wl_callback_add_listener(frame_.get(), &done, this);
        }
        wl_surface_commit(surface);
        drawing_->busy = true;
        drawing_ = nullptr;
        retired_.reset(); // the surface now shows a buffer of the new size
        Flush();
    }

    bool SaysWhenToDraw() const override { return true; }
    bool WantsPicture() override
    {
        TakeEvents(0);
        return !frame_;
    }
    void AwaitDisplay(std::chrono::milliseconds most) override { TakeEvents(static_cast<int>(most.count())); }
    // Where the compositor lets a surface keep the screen awake (the
    // idle-inhibit protocol), while the window is on the screen.
    void HoldOffIdle(bool hold) override
    {
        if (!hold)
            inhibitor_.reset();
        else if (idle_manager_ && !inhibitor_)
            inhibitor_.reset(zwp_idle_inhibit_manager_v1_create_inhibitor(idle_manager_.get(), surface_.get()));
        Flush();
    }

private:
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<WaylandShmTarget*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm_)
            self->shm_.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
        else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0 && !self->idle_manager_)
            self->idle_manager_.reset(static_cast<zwp_idle_inhibit_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1)));
    }
    static void GlobalGone(void*, wl_registry*, uint32_t) {}

    static void FrameDone(void* data, wl_callback*, uint32_t) { static_cast<WaylandShmTarget*>(data)->frame_.reset(); }
    static void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

    // New buffers for a window of width × height pixels. The old ones stay
    // until a new one is committed: the surface shows them till then.
    void Make(int width, int height)
    {
        if (!retired_) retired_ = std::move(pool_);
        pool_.reset();
        auto pool = std::make_unique<Pool>();
        // Rows of a whole number of 32 bytes, for stores past the cache.
        pool->stride = (static_cast<std::ptrdiff_t>(width) + 7) / 8 * 8 * 4;
        const std::size_t one = static_cast<std::size_t>(pool->stride) * static_cast<std::size_t>(height);
        const std::size_t all = one * pool->buffers.size();
        if (all > INT32_MAX) throw DrawingFailure("the window is too large for shared-memory pictures");
        const int fd = memfd_create("tarnwave-pictures", MFD_CLOEXEC);
        if (fd < 0) throw DrawingFailure("no shared memory for the window's pictures");
        void* mapped = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(all)) == 0)
            mapped = mmap(nullptr, all, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            close(fd);
            throw DrawingFailure("no shared memory for the window's pictures");
        }
        pool->memory = static_cast<std::uint8_t*>(mapped);
        pool->size = all;
        pool->width = width;
        pool->height = height;
        wl_shm_pool* shared = wl_shm_create_pool(shm_.get(), fd, static_cast<int32_t>(all));
        close(fd); // the compositor has its own
        static const wl_buffer_listener released = {Released};
        for (std::size_t i = 0; i < pool->buffers.size(); ++i) {
            Buffer& buffer = pool->buffers[i];
            buffer.buffer.reset(wl_shm_pool_create_buffer(shared, static_cast<int32_t>(one * i), width, height,
                                                          static_cast<int32_t>(pool->stride), WL_SHM_FORMAT_XRGB8888));
            wl_buffer_add_listener(buffer.buffer.get(), &released, &buffer);
            buffer.pixels = pool->memory + one * i;
        }
        wl_shm_pool_destroy(shared); // its memory stays while its buffers do
        pool_ = std::move(pool);
        next_ = 0;
    }

    // Sends what we asked; a full socket is sent later, a broken one is
    // the compositor gone.
    void Flush()
    {
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) Lost();
    }

    // Dispatches our events that have come, waiting up to `most_ms` for
    // anything to come when none has. What comes for SDL's own objects
    // meanwhile stays on SDL's queue, for its next look at its events.
    void TakeEvents(int most_ms)
    {
        Flush();
        const int dispatched = wl_display_dispatch_queue_pending(display_, queue_.get());
        if (dispatched < 0) Lost();
        if (dispatched > 0 && most_ms > 0) return;
        while (wl_display_prepare_read_queue(display_, queue_.get()) != 0)
            if (wl_display_dispatch_queue_pending(display_, queue_.get()) < 0) Lost();
        pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
        if (poll(&readable, 1, most_ms) > 0) {
            if (wl_display_read_events(display_) < 0) Lost();
        } else {
            wl_display_cancel_read(display_);
        }
        if (wl_display_dispatch_queue_pending(display_, queue_.get()) < 0) Lost();
    }

    // As a lost X server is: the program's end, not the window's fault.
    [[noreturn]] static void Lost() { throw std::runtime_error(LostCompositor); }

    SDL_Window* sdl_window_;
    wl_display* display_ = nullptr; // SDL's connection
    Owned<wl_event_queue, wl_event_queue_destroy> queue_;
    Owned<wl_registry, wl_registry_destroy> registry_;
    Owned<wl_surface, DestroyWrapper> surface_; // SDL's surface, seen from our queue
    Owned<wl_shm, wl_shm_destroy> shm_;
    Owned<zwp_idle_inhibit_manager_v1, zwp_idle_inhibit_manager_v1_destroy> idle_manager_;
    Owned<zwp_idle_inhibitor_v1, zwp_idle_inhibitor_v1_destroy> inhibitor_;
    Owned<wl_callback, wl_callback_destroy> frame_; // until the compositor wants the next picture
    std::unique_ptr<Pool> pool_, retired_;
    std::size_t next_ = 0;
    Buffer* drawing_ = nullptr;
    Scaling* scaling_ = nullptr;
    PixelTarget drawn_;
};

} // namespace

Outcome<std::unique_ptr<gdi::ShownTarget>> OpenWaylandShmTarget(SDL_Window* window)
{
    return gdi::Opened(std::make_unique<WaylandShmTarget>(window));
}

} // namespace wayland
