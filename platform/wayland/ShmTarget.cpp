// The compositor reads our pixels as they are: no GPU, no GL, and the
// picture drawn once, straight into memory it shares with us. Three
// buffers: one shown, one waiting to be, one being drawn.

#include "ShmTarget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace wayland {

using gdi::DrawingFailure;
using gdi::PixelTarget;
using gdi::Scaling;

namespace {

// A compositor that has asked for no picture for this long is showing
// nothing of the surface (minimised, hidden, on another workspace, its
// output asleep).
constexpr auto Unshown = std::chrono::milliseconds(250);

} // namespace

struct Buffer {
    Owned<wl_buffer, DestroyBuffer> buffer;
    std::uint8_t* pixels = nullptr;
    bool busy = false; // committed, and not yet released
};

// Buffers for a surface of one size in pixels, all in one piece of memory
// shared with the compositor.
struct ShmTarget::Pool {
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    std::uint8_t* memory = nullptr;
    std::size_t size = 0;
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

ShmTarget::ShmTarget(Connection& connection, wl_surface* surface, SurfaceShape& shape)
    : connection_(connection), surface_(surface), shape_(shape)
{
}

ShmTarget::~ShmTarget()
{
    retired_.reset();
    pool_.reset();
    frame_.reset();
}

bool ShmTarget::Begin(PixelTarget& pixels, Scaling* scaling)
{
    int width = 0, height = 0;
    shape_.PixelSize(width, height);
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (!pool_ || width != pool_->width || height != pool_->height) Make(width, height);
    scaling_ = scaling;
    // A buffer the compositor is done with; while it holds them all, a
    // short wait for one, else this picture is not drawn: a compositor may
    // keep the buffers of a surface it does not show.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        connection_.Wait(std::chrono::milliseconds(0));
        if (!pool_ || pool_->width != width || pool_->height != height) return false; // resized meanwhile
        auto& buffers = pool_->buffers;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            Buffer& buffer = buffers[(next_ + i) % buffers.size()];
            if (buffer.busy) continue;
            drawing_ = &buffer;
            next_ = (next_ + i + 1) % buffers.size();
            pixels = {buffer.pixels, pool_->stride, width, height};
            pixels.opaque = true; // weston reads the fourth byte as alpha, whatever the format says
            drawn_ = pixels;
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        connection_.Wait(left, true);
    }
}

void ShmTarget::End()
{
    DrawOverlay(drawn_, scaling_);
    wl_surface_attach(surface_, drawing_->buffer.get(), 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(surface_, 0, 0, pool_->width, pool_->height);
    else
        wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
    shape_.SetScale();
    if (!frame_) {
        frame_.reset(wl_surface_frame(surface_));
        static const wl_callback_listener done = {FrameDone};
        wl_callback_add_listener(frame_.get(), &done, this);
        frame_asked_ = std::chrono::steady_clock::now();
    }
    wl_surface_commit(surface_);
    drawing_->busy = true;
    drawing_ = nullptr;
    retired_.reset(); // the surface now shows a buffer of the new size
    connection_.Flush();
}

bool ShmTarget::WantsPicture()
{
    connection_.Wait(std::chrono::milliseconds(0));
    return !frame_;
}

bool ShmTarget::Shown() const
{
    return !frame_ || std::chrono::steady_clock::now() - frame_asked_ < Unshown;
}

void ShmTarget::FrameDone(void* data, wl_callback*, uint32_t)
{
    static_cast<ShmTarget*>(data)->frame_.reset();
}

// New buffers for a surface of width × height pixels. The old ones stay
// until a new one is committed: the surface shows them till then.
void ShmTarget::Make(int width, int height)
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
    wl_shm_pool* shared = wl_shm_create_pool(connection_.Shm(), fd, static_cast<int32_t>(all));
    close(fd); // the compositor has its own
    static const wl_buffer_listener released = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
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

} // namespace wayland
