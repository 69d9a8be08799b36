// A surface's pictures handed to the compositor in shared-memory buffers
// of our own, each written again only once the compositor has released
// it, and the compositor's word on when it wants the next (frame
// callbacks, which never come while nothing of the surface is shown).
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <memory>

#include "Connection.h"
#include "ShownTarget.h"

namespace wayland {

struct Buffer;

// What the target asks of the surface it draws on: its size in pixels
// now, and the scale it shows them at, set with each picture.
class SurfaceShape {
public:
    virtual ~SurfaceShape() = default;
    virtual void PixelSize(int& width, int& height) const = 0;
    virtual void SetScale() = 0;
};

class ShmTarget final : public gdi::ShownTarget {
public:
    ShmTarget(Connection& connection, wl_surface* surface, SurfaceShape& shape);
    ~ShmTarget() override;
    ShmTarget(const ShmTarget&) = delete;
    ShmTarget& operator=(const ShmTarget&) = delete;

    Outcome<void> Open() override { return {}; }
    bool Begin(gdi::PixelTarget& pixels, gdi::Scaling* scaling) override;
    void End() override;

    bool SaysWhenToDraw() const override { return true; }
    bool WantsPicture() override;
    void AwaitDisplay(std::chrono::milliseconds most) override { connection_.Wait(most); }
    // Whether the compositor has shown the last picture lately: it asks
    // for none while nothing of the surface is on a screen.
    bool Shown() const;

private:
    struct Pool;
    static void FrameDone(void* data, wl_callback* callback, uint32_t time);
    void Make(int width, int height);

    Connection& connection_;
    wl_surface* surface_;
    SurfaceShape& shape_;
    Held<wl_callback> frame_; // until the compositor wants the next picture
    std::chrono::steady_clock::time_point frame_asked_{};
    std::unique_ptr<Pool> pool_, retired_;
    std::size_t next_ = 0;
    Buffer* drawing_ = nullptr;
    gdi::Scaling* scaling_ = nullptr;
    gdi::PixelTarget drawn_;
};

} // namespace wayland
