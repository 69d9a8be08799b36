#include "CoverHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EndingSignal.h"
#include "Gdi.h"
#include "RunWaylandHost.h"

namespace wayland {
namespace {

// Between looks at what may have changed while nothing is shown: every
// wake-up comes from the compositor or a signal, so this is only a bound.
constexpr auto Longest = std::chrono::milliseconds(1000);

} // namespace

bool CoverHost::Mirror::Begin(gdi::PixelTarget& pixels, gdi::Scaling*)
{
    const auto size = static_cast<std::size_t>(host_.width_) * static_cast<std::size_t>(host_.height_);
    if (picture_.size() != size) picture_.resize(size);
    pixels = {reinterpret_cast<std::uint8_t*>(picture_.data()), static_cast<std::ptrdiff_t>(host_.width_) * 4,
              host_.width_, host_.height_};
    return true;
}

void CoverHost::Mirror::End()
{
    const int width = host_.width_;
    const auto row = [&](int logical, int x, int count, std::uint32_t* out) {
        std::memcpy(out, picture_.data() + static_cast<std::size_t>(logical) * width + x,
                    static_cast<std::size_t>(count) * 4);
        return count;
    };
    for (const auto& cover : host_.covers_) cover->Draw(row);
}

std::optional<int> CoverHost::Open(const WindowDesign& design, const HostOptions& options)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    show_fps_ = options.show_fps;
    if (mode_ == Mode::Background && !connection_->LayerShell()) {
        std::fprintf(stderr, "tarnwave: cannot draw the background: the Wayland compositor has no layer shell "
                             "(sway and KDE Plasma have one)\n");
        return 1;
    }
    if (mode_ == Mode::Saver) {
        auto idle = IdleWatch::Open(*connection_, std::chrono::seconds(options.idle_seconds));
        if (!idle) {
            std::fprintf(stderr, "tarnwave: cannot be the screensaver: %s\n", idle.Why().c_str());
            return 1;
        }
        idle_ = std::move(*idle);
    }
    input_ = std::make_unique<Input>(*connection_, [this](const wl_surface* surface) { return IsCover(surface); });
    input_->HidePointer(true);
    connection_->OnOutputs([this](const Output* gone) {
        outputs_changed_ = true;
        // Its cover goes with it, before it does.
        if (gone) std::erase_if(covers_, [gone](const auto& cover) { return cover->OutputName() == gone->name; });
    });
    if (show_fps_) {
        constexpr int PixelSize = 24;
        if (const auto opened = font_.Open(PixelSize); !opened) {
            std::fprintf(stderr, "tarnwave: cannot show the frame rate: %s\n", opened.Why().c_str());
            show_fps_ = false;
        }
    }
    dc_ = gdi::CreateWindowContext(mirror_);
    gdi::SetLogicalSize(dc_, width_, height_);
    connection_->WakeOn(posix::WakeOnEndingSignals());
    open_ = true;
    if (mode_ == Mode::Background) ShowCovers();
    return std::nullopt;
}

bool CoverHost::IsCover(const wl_surface* surface) const
{
    return std::any_of(covers_.begin(), covers_.end(),
                       [surface](const auto& cover) { return cover->Surface() == surface; });
}

// A cover on every output that has none; an output that cannot be covered
// is said once, and the rest are still covered.
void CoverHost::ShowCovers()
{
    const Cover::Layer layer = mode_ == Mode::Saver ? Cover::Layer::Overlay : Cover::Layer::Background;
    for (const auto& output : connection_->Outputs()) {
        const uint32_t name = output->name;
        if (std::any_of(covers_.begin(), covers_.end(), [name](const auto& cover) { return cover->OutputName() == name; }))
            continue;
        auto cover = Cover::Open(*connection_, *output, layer, width_, height_);
        if (!cover) {
            std::fprintf(stderr, "tarnwave: cannot cover an output: %s\n", cover.Why().c_str());
            continue;
        }
        if (show_fps_) {
            (*cover)->Target().SetOverlay([this](const gdi::PixelTarget& pixels, const Placement& picture) {
                constexpr int Margin = 10;
                font_.Draw(pixels, picture.x + Margin, picture.y + Margin, Meter().Text());
            });
        }
        covers_.push_back(std::move(*cover));
    }
    input_->Untouched();
}

void CoverHost::FollowOutputs()
{
    std::erase_if(covers_, [](const auto& cover) { return cover->Closed(); });
    if (!covers_.empty() || mode_ == Mode::Background) ShowCovers();
}

bool CoverHost::HandleNextMessage()
{
    connection_->Wait(Longest);
    Handled();
    return true;
}

void CoverHost::HandlePending()
{
    connection_->Wait(std::chrono::milliseconds(0));
    Handled();
}

void CoverHost::WaitForMessages(std::chrono::milliseconds most)
{
    connection_->Wait(std::min(most, Longest));
    Handled();
}

void CoverHost::Handled()
{
    if (connection_->Ending()) {
        Close();
        return;
    }
    if (outputs_changed_) {
        outputs_changed_ = false;
        FollowOutputs();
    }
    if (mode_ != Mode::Saver) return;
    const bool went_idle = idle_->WentIdle();
    if (!covers_.empty()) {
        // A touch ends it once its key is let go: the key goes nowhere else.
        if (input_->Touched() && input_->KeysDown() == 0) covers_.clear();
    } else if (went_idle) {
        ShowCovers();
    }
}

bool CoverHost::Seen() const
{
    return std::any_of(covers_.begin(), covers_.end(), [](const auto& cover) { return cover->Target().Shown(); });
}

bool CoverHost::WantsPicture()
{
    return std::any_of(covers_.begin(), covers_.end(), [](const auto& cover) { return cover->Target().WantsPicture(); });
}

void CoverHost::Close()
{
    if (!open_) return;
    if (!Unload()) return;
    open_ = false;
    covers_.clear();
}

void CoverHost::Report(const char* text)
{
    std::fprintf(stderr, "tarnwave: %s\n", text);
}

CoverHost::~CoverHost()
{
    if (dc_) gdi::ReleaseWindowContext(dc_);
    covers_.clear();
    input_.reset();
    idle_.reset();
    connection_.reset();
}

int RunCoverHost(std::unique_ptr<Connection> connection, bool saver, const WindowDesign& design,
                 const WindowFactory& make_window, const HostOptions& options)
{
    CoverHost host(std::move(connection), saver ? CoverHost::Mode::Saver : CoverHost::Mode::Background);
    return host.Run(design, make_window, options);
}

} // namespace wayland
