#include "CoverHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "EndingSignal.h"
#include "Gdi.h"
#include "RunWaylandHost.h"

namespace wayland {
namespace {

// The longest a wait lasts while something is shown, between looks at the
// pace; while nothing is, every wake-up comes from the compositor, a bus or
// a signal, and the bound is only a bound.
constexpr auto Longest = std::chrono::milliseconds(1000);
constexpr auto UnseenLongest = std::chrono::milliseconds(60'000);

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
    // Drawing handles the compositor's events: covers are only marked
    // closed meanwhile, never let go of.
    for (const auto& cover : host_.covers_)
        if (cover->Draw(row)) host_.still_drawn_ = true;
}

std::optional<int> CoverHost::Open(const WindowDesign& design, const HostOptions& options)
{
    width_ = design.ClientWidthPixels();
    height_ = design.ClientHeightPixels();
    show_fps_ = options.show_fps;
    animate_on_battery_ = options.animate_on_battery;
    if (mode_ == Mode::Background && !connection_->LayerShell()) {
        std::fprintf(stderr,
                     "tarnwave: cannot draw the background: the Wayland compositor has no layer shell "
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
    // What the desktop says on its buses: the session locked, the machine on battery.
    session_ = dbus::SessionState::Open();
    session_->OnChange([this] { still_drawn_ = false; });
    connection_->AlsoWatch([this](std::array<pollfd, Connection::MostAlso>& fds) {
        const auto buses = session_->Descriptors();
        fds[0] = buses[0];
        fds[1] = buses[1];
        int wait = session_->WaitMs();
        if (idle_) {
            fds[2] = idle_->Descriptor();
            const int due = idle_->WaitMs();
            if (due >= 0 && (wait < 0 || due < wait)) wait = due;
        }
        return wait;
    });
    input_ = std::make_unique<Input>(*connection_, [this](const wl_surface* surface) { return IsCover(surface); });
    // No pointer over the screensaver; the background's is the desktop's.
    input_->HidePointer(mode_ == Mode::Saver);
    connection_->OnOutputs([this](const Output* gone) {
        outputs_changed_ = true;
        if (!gone) return;
        for (const auto& cover : covers_)
            if (cover->OutputName() == gone->name) cover->Abandon();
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
    if (mode_ == Mode::Background) {
        try {
            ShowCovers();
        } catch (const std::runtime_error& lost) {
            std::fprintf(stderr, "tarnwave: %s\n", lost.what());
            return 1;
        }
    }
    return std::nullopt;
}

void CoverHost::WaitWhileUnseen()
{
    connection_->Wait(UnseenLongest);
    Handled();
}

bool CoverHost::IsCover(const wl_surface* surface) const
{
    return std::any_of(covers_.begin(), covers_.end(),
                       [surface](const auto& cover) { return cover->Surface() == surface; });
}

// A cover on every output that has none; an output the compositor will not
// let be covered is said, and the rest are still covered. A compositor that
// has gone or stopped answering meanwhile is the program's end.
void CoverHost::ShowCovers()
{
    const bool first = covers_.empty();
    const Cover::Layer layer = mode_ == Mode::Saver ? Cover::Layer::Overlay : Cover::Layer::Background;
    // Opening one handles the compositor's events, which may add or take away outputs.
    std::vector<uint32_t> names;
    for (const auto& output : connection_->Outputs()) names.push_back(output->name);
    for (const uint32_t name : names) {
        const auto at = std::find_if(connection_->Outputs().begin(), connection_->Outputs().end(),
                                     [name](const auto& output) { return output->name == name; });
        if (at == connection_->Outputs().end() ||
            std::any_of(covers_.begin(), covers_.end(),
                        [name](const auto& cover) { return cover->OutputName() == name; }))
            continue;
        auto cover = Cover::Open(*connection_, **at, layer, width_, height_);
        if (!cover) {
            if (connection_->Ending()) return;
            if (wl_display_get_error(connection_->Display()) != 0) Connection::Lost();
            // A window libdecor holds unconfigured may still hear from it.
            if (cover.Why() == StoppedAnswering) throw std::runtime_error(cover.Why());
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
        still_drawn_ = false;
    }
    // A touch is measured from the saver's coming, not from an output's.
    if (first) input_->Untouched();
}

void CoverHost::FollowOutputs()
{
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
    std::erase_if(covers_, [](const auto& cover) { return cover->Closed(); });
    session_->Dispatch();
    if (idle_) idle_->Dispatch();
    // Nothing is drawn beneath the desktop's lock.
    const bool locked = session_->Locked();
    const bool unlocked_now = was_locked_ && !locked;
    was_locked_ = locked;
    if (locked) {
        covers_.clear();
        if (idle_) idle_->WentIdle(); // an idle time that ends in the lock is the lock's
        return;
    }
    if (outputs_changed_) {
        outputs_changed_ = false;
        FollowOutputs();
    }
    if (mode_ == Mode::Background) {
        if (unlocked_now) ShowCovers();
        return;
    }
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
    // On battery the background holds one picture still, unless told to move.
    if (mode_ == Mode::Background && !animate_on_battery_ && session_->OnBattery() && still_drawn_) return false;
    return std::any_of(covers_.begin(), covers_.end(),
                       [](const auto& cover) { return !cover->Closed() && cover->Target().Shown(); });
}

bool CoverHost::WantsPicture()
{
    // One at a time: a look handles the compositor's events.
    for (const auto& cover : covers_)
        if (!cover->Closed() && cover->Target().WantsPicture()) return true;
    return false;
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
    connection_->AlsoWatch(nullptr);
    idle_.reset();
    session_.reset();
    connection_.reset();
}

int RunCoverHost(std::unique_ptr<Connection> connection, bool saver, const WindowDesign& design,
                 const WindowFactory& make_window, const HostOptions& options)
{
    CoverHost host(std::move(connection), saver ? CoverHost::Mode::Saver : CoverHost::Mode::Background);
    return host.Run(design, make_window, options);
}

} // namespace wayland
