// What the end-to-end tests share: waiting for a condition, finding and
// grabbing X windows, recognising the plasma's frames in a grab, and
// sending a window the user's keys and close request.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ChildProcess.h"
#include "FrameOracle.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "Synthesis.h"
#include "XvfbServer.h"

namespace end_to_end {

using namespace std::chrono_literals;

inline constexpr int Width = 601;
inline constexpr int Height = 400;

// Tarnwave takes a Wayland compositor first, and libwayland finds one
// through XDG_RUNTIME_DIR without WAYLAND_DISPLAY too: the programs under
// test are on the tests' own X servers and compositors, never on the
// desktop of whoever runs the tests.
inline const bool OffTheDesktop = [] {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

// Polls until the condition holds or the time is up.
template <class T>
std::optional<T> Within(std::chrono::milliseconds limit, const std::function<std::optional<T>()>& attempt)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (auto found = attempt()) return found;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// A window may go away while a test looks at it: that look then fails,
// quietly, rather than ending the test program as Xlib would by default.
inline int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}
[[maybe_unused]] inline const auto IgnoringXErrors = XSetErrorHandler(IgnoreXError);

inline std::optional<Window> FindByName(Display* display, Window under, const char* name)
{
    char* window_name = nullptr;
    if (XFetchName(display, under, &window_name) && window_name) {
        const bool same = std::string(window_name) == name;
        XFree(window_name);
        if (same) return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = FindByName(display, children[i], name);
        if (children) XFree(children);
    }
    return found;
}

// A window's picture as 0x00RRGGBB values, top row first. On a screen of
// fewer than 8 bits a channel, each channel's bits stand at the top of its
// byte; of more, its top 8 bits are kept.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// One channel of a pixel, by its mask, as 8 bits.
inline unsigned EightBits(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!(mask >> shift & 1)) ++shift;
    while (mask >> (shift + bits) & 1) ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(bits <= 8 ? value << (8 - bits) : value >> (bits - 8));
}

// The window's pixels as the server holds them, and its attributes; null
// when it cannot be read (gone, say).
inline XImage* WindowImage(Display* display, Window window, XWindowAttributes& attributes)
{
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    return XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                     static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
}

inline Picture Grab(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XImage* image = WindowImage(display, window, attributes);
    if (!image) return {};
    Picture picture{attributes.width, attributes.height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = EightBits(pixel, image->red_mask) << 16 |
                                                                              EightBits(pixel, image->green_mask) << 8 |
                                                                              EightBits(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}

// The part of a picture at x, y of that size (which must lie inside it).
inline Picture Crop(const Picture& picture, int x, int y, int width, int height)
{
    Picture part{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int row = 0; row < height; ++row)
        std::copy_n(picture.pixels.begin() + (static_cast<std::ptrdiff_t>(y + row) * picture.width + x), width,
                    part.pixels.begin() + static_cast<std::ptrdiff_t>(row) * width);
    return part;
}

// How many bits each channel of the screen's visual has, red, green, blue.
inline std::array<int, 3> ChannelBits(Display* display)
{
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    std::array<int, 3> bits{};
    const unsigned long masks[] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int channel = 0; channel < 3; ++channel)
        for (unsigned long mask = masks[channel]; mask; mask &= mask - 1) ++bits[static_cast<std::size_t>(channel)];
    return bits;
}

// A colour as the screen can best hold it, read back as Grab reads pixels:
// each channel at its nearest level of the visual's bits (a screen of more
// than 8 bits a channel holds it exactly).
inline std::function<std::uint32_t(std::uint32_t)> NearestLevels(Display* display)
{
    const auto bits = ChannelBits(display);
    return [bits](std::uint32_t rgb) {
        std::uint32_t held = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 16 - 8 * channel, n = bits[static_cast<std::size_t>(channel)];
            const unsigned value = rgb >> shift & 0xFF;
            if (n >= 8) {
                held |= value << shift;
                continue;
            }
            const unsigned top = (1u << n) - 1, level = (value * top + 127) / 255;
            held |= (level << (8 - n)) << shift;
        }
        return held;
    };
}

// What a person sees of a window: each pixel through the window's colour
// map, as XQueryColors gives it, in 8 bits a channel, top row first.
inline Picture Seen(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XImage* image = WindowImage(display, window, attributes);
    if (!image) return {};
    std::unordered_map<unsigned long, std::uint32_t> colours;
    Picture picture{attributes.width, attributes.height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    std::vector<unsigned long> values(picture.pixels.size());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            values[static_cast<std::size_t>(y) * picture.width + x] = XGetPixel(image, x, y);
            colours.emplace(values[static_cast<std::size_t>(y) * picture.width + x], 0);
        }
    XDestroyImage(image);
    std::vector<XColor> asked;
    asked.reserve(colours.size());
    for (const auto& [value, unused] : colours) asked.push_back(XColor{value, 0, 0, 0, 0, 0});
    const Colormap map = attributes.colormap ? attributes.colormap : DefaultColormap(display, DefaultScreen(display));
    XQueryColors(display, map, asked.data(), static_cast<int>(asked.size()));
    for (const auto& colour : asked)
        colours[colour.pixel] = static_cast<std::uint32_t>(colour.red >> 8) << 16 |
                                static_cast<std::uint32_t>(colour.green >> 8) << 8 | (colour.blue >> 8);
    for (std::size_t i = 0; i < values.size(); ++i) picture.pixels[i] = colours[values[i]];
    return picture;
}

// Frame pixels a person sees other than as the screen's bits can best show
// them: each channel within one level's rounding of the nearest of the
// visual's levels v × 255 / (2^bits - 1) to the frame's colour.
inline int SeenWrong(const Picture& seen, const std::vector<std::uint32_t>& frame, const std::array<int, 3>& bits)
{
    int wrong = 0;
    for (std::size_t i = 0; i < frame.size(); ++i)
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 16 - 8 * channel, n = std::min(bits[static_cast<std::size_t>(channel)], 16);
            const double top = static_cast<double>((1u << n) - 1);
            const double wanted = frame[i] >> shift & 0xFF;
            const double best = std::round(std::round(wanted * top / 255) * 255 / top);
            const double shown = seen.pixels[i] >> shift & 0xFF;
            if (std::abs(shown - best) > 1) {
                ++wrong;
                break;
            }
        }
    return wrong;
}

// The picture a full screen of this size shows: where the frame lands, and
// for each frame pixel a screen pixel whose centre lies over it.
struct ScaledView {
    int x = 0, y = 0, width = 0, height = 0;
    // So many screen pixels for so many frame pixels, across and down: the
    // picture's size for the frame's, or a scale's own fraction.
    int across_device = 0, across_frame = 0, down_device = 0, down_frame = 0;
    std::vector<int> device_x, device_y; // a screen column, row over each frame column, row

    ScaledView(int screen_width, int screen_height)
    {
        const long long across = 1LL * screen_width * Height, down = 1LL * screen_height * Width;
        width = across <= down ? screen_width : static_cast<int>(down / Height);
        height = across <= down ? static_cast<int>(across / Width) : screen_height;
        x = (screen_width - width) / 2;
        y = (screen_height - height) / 2;
        across_device = width;
        across_frame = Width;
        down_device = height;
        down_frame = Height;
        device_x = Over(width, across_device, across_frame);
        device_y = Over(height, down_device, down_frame);
    }
    // A window's picture at a scale (1, 2, 1.5, in 120ths as Wayland gives
    // them): screen pixel i shows the frame pixel under its centre, at
    // (i + 1/2) / scale, over the screen pixels that lie wholly inside the
    // window (901 x 600 for 601 x 400 at 1.5: the 902nd column of its
    // buffer shows but half).
    static ScaledView Window(double scale)
    {
        ScaledView view(Width, Height);
        int device = static_cast<int>(std::lround(scale * 120)), frame = 120;
        for (int divisor = std::gcd(device, frame); divisor > 1; divisor = std::gcd(device, frame)) {
            device /= divisor;
            frame /= divisor;
        }
        view.across_device = view.down_device = device;
        view.across_frame = view.down_frame = frame;
        view.width = static_cast<int>(1LL * Width * device / frame);
        view.height = static_cast<int>(1LL * Height * device / frame);
        view.device_x = Over(view.width, device, frame);
        view.device_y = Over(view.height, device, frame);
        return view;
    }
    // The frame pixel under the centre of screen pixel i of the picture,
    // `device` screen pixels showing `logical` frame pixels.
    static int Under(int i, int device, int logical)
    {
        return static_cast<int>((2LL * i + 1) * logical / (2LL * device));
    }
    // Whether that centre lies exactly on the edge between two frame pixels
    // (Under gives the second of them).
    static bool OnAnEdge(int i, int device, int logical) { return (2LL * i + 1) * logical % (2LL * device) == 0; }
    // The last of `count` screen pixels over each frame pixel: never one on
    // an edge.
    static std::vector<int> Over(int count, int device, int logical)
    {
        std::vector<int> last(static_cast<std::size_t>(Under(count - 1, device, logical) + 1), -1);
        for (int i = 0; i < count; ++i) last[static_cast<std::size_t>(Under(i, device, logical))] = i;
        return last;
    }
    Picture FrameOf(const Picture& screen) const
    {
        Picture frame{Width, Height, std::vector<std::uint32_t>(static_cast<std::size_t>(Width) * Height)};
        for (int fy = 0; fy < Height; ++fy)
            for (int fx = 0; fx < Width; ++fx)
                frame.pixels[static_cast<std::size_t>(fy) * Width + fx] =
                    screen.At(x + device_x[static_cast<std::size_t>(fx)], y + device_y[static_cast<std::size_t>(fy)]);
        return frame;
    }
    // Pixels of screen row sy that are not what the frame at this phase
    // shows scaled, black around it. With `either_on_edges`, a pixel whose
    // centre lies on the edge between two frame pixels may show either.
    int WrongInRow(const Picture& screen, const std::vector<std::uint32_t>& frame, int sy, bool either_on_edges) const
    {
        int wrong = 0;
        for (int sx = 0; sx < screen.width; ++sx) {
            const std::uint32_t shown = screen.At(sx, sy);
            if (sx < x || sx >= x + width || sy < y || sy >= y + height) {
                wrong += shown != 0;
                continue;
            }
            const int fx = Under(sx - x, across_device, across_frame), fy = Under(sy - y, down_device, down_frame);
            bool right = shown == frame[static_cast<std::size_t>(fy) * Width + fx];
            if (!right && either_on_edges) {
                const int other_x = OnAnEdge(sx - x, across_device, across_frame) ? fx - 1 : fx;
                const int other_y = OnAnEdge(sy - y, down_device, down_frame) ? fy - 1 : fy;
                for (const int ox : {fx, other_x})
                    for (const int oy : {fy, other_y})
                        right = right || shown == frame[static_cast<std::size_t>(oy) * Width + ox];
            }
            wrong += !right;
        }
        return wrong;
    }
};

// Where in a picture one of the 723 frames shows, whole and exact.
struct FrameShown {
    int phase, x, y;
};

// The 723 frames as a screen shows them: the shared oracle's indices
// through the palette, as the screen holds each colour.
class Frames {
public:
    // `held` gives what the screen holds of a colour, as Grab reads it back.
    explicit Frames(const Plasma& plasma, const std::function<std::uint32_t(std::uint32_t)>& held = {})
        : oracle_(FrameOracle::Shared())
    {
        for (int i = 0; i < Plasma::PaletteSize; ++i) {
            const std::uint32_t colour = Bits32(plasma.Colours()[i]);
            shown_[static_cast<std::size_t>(i)] = held ? held(colour) : colour;
        }
        for (int phase = 0; phase < PhaseCount; ++phase) {
            const std::uint8_t* frame = oracle_.Frame(phase);
            const std::uint32_t start[3] = {Shown(frame[0]), Shown(frame[1]), Shown(frame[2])};
            by_start_.emplace(Key(start), phase);
        }
    }

    // Searches every place a 601 × 400 frame fits in the picture.
    std::optional<FrameShown> Find(const Picture& picture) const
    {
        for (int y = 0; y + Height <= picture.height; ++y)
            for (int x = 0; x + Width <= picture.width; ++x) {
                const auto [from, to] = by_start_.equal_range(Key(&picture.pixels[y * picture.width + x]));
                for (auto candidate = from; candidate != to; ++candidate)
                    if (Matches(picture, x, y, oracle_.Frame(candidate->second)))
                        return FrameShown{candidate->second, x, y};
            }
        return std::nullopt;
    }

    // Searches every place a picture of the view's size fits in the
    // screen for one of the frames scaled as the view scales it, each frame
    // pixel where the view has it (its last screen pixel each way): where
    // that picture starts, and the frame's phase.
    std::optional<FrameShown> Find(const Picture& screen, const ScaledView& view) const
    {
        for (int y = 0; y + view.height <= screen.height; ++y)
            for (int x = 0; x + view.width <= screen.width; ++x) {
                const int row = y + view.device_y[0];
                const std::uint32_t start[3] = {screen.At(x + view.device_x[0], row),
                                                screen.At(x + view.device_x[1], row),
                                                screen.At(x + view.device_x[2], row)};
                const auto [from, to] = by_start_.equal_range(Key(start));
                for (auto candidate = from; candidate != to; ++candidate)
                    if (Matches(screen, x, y, view, oracle_.Frame(candidate->second)))
                        return FrameShown{candidate->second, x, y};
            }
        return std::nullopt;
    }

private:
    std::uint32_t Shown(std::uint8_t index) const { return shown_[index]; }
    static std::uint64_t Key(const std::uint32_t* pixels)
    {
        return std::uint64_t{pixels[0]} << 40 ^ std::uint64_t{pixels[1]} << 20 ^ pixels[2];
    }
    bool Matches(const Picture& picture, int x, int y, const std::uint8_t* frame) const
    {
        for (int row = 0; row < Height; ++row) {
            const std::uint8_t* indices = frame + row * Width;
            const std::uint32_t* pixels = &picture.pixels[static_cast<std::size_t>(y + row) * picture.width + x];
            for (int column = 0; column < Width; ++column)
                if (Shown(indices[column]) != pixels[column]) return false;
        }
        return true;
    }

    bool Matches(const Picture& screen, int x, int y, const ScaledView& view, const std::uint8_t* frame) const
    {
        for (int row = 0; row < Height; ++row) {
            const std::uint8_t* indices = frame + row * Width;
            const std::uint32_t* pixels =
                &screen
                     .pixels[static_cast<std::size_t>(y + view.device_y[static_cast<std::size_t>(row)]) * screen.width +
                             x];
            for (int column = 0; column < Width; ++column)
                if (Shown(indices[column]) != pixels[view.device_x[static_cast<std::size_t>(column)]]) return false;
        }
        return true;
    }

    const FrameOracle& oracle_;
    std::array<std::uint32_t, Plasma::PaletteSize> shown_{};
    std::unordered_multimap<std::uint64_t, int> by_start_;
};

// Whether the window shows at least two different exact frames within the
// time, counting one seen already: the animation runs.
inline bool Animates(Display* display, Window window, const Frames& frames, std::chrono::milliseconds limit,
                     std::optional<int> seen_phase = std::nullopt)
{
    std::set<int> phases;
    if (seen_phase) phases.insert(*seen_phase);
    Within<int>(limit, [&]() -> std::optional<int> {
        if (const auto shown = frames.Find(Grab(display, window))) phases.insert(shown->phase);
        return phases.size() >= 2 ? std::optional<int>(1) : std::nullopt;
    });
    return phases.size() >= 2;
}

// Frames a second the window presents, as a person sees them: the phases
// of the exact frames it shows, looked at every few milliseconds over the
// span, counted forward (a look may miss frames, never go back). `frame_of`
// turns a grab into the picture to find a frame in (scaled, say).
inline double PresentedRate(Display* display, Window window, const Frames& frames, std::chrono::milliseconds span,
                            const std::function<Picture(const Picture&)>& frame_of = {})
{
    std::optional<int> last;
    long counted = 0;
    std::optional<std::chrono::steady_clock::time_point> first_seen, last_seen;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        const Picture grab = Grab(display, window);
        const auto seen = std::chrono::steady_clock::now();
        if (const auto shown = frames.Find(frame_of ? frame_of(grab) : grab)) {
            if (last) counted += (shown->phase - *last + PhaseCount) % PhaseCount;
            if (!first_seen) first_seen = seen;
            last = shown->phase;
            last_seen = seen;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!first_seen || *last_seen <= *first_seen) return 0;
    return counted / std::chrono::duration<double>(*last_seen - *first_seen).count();
}

// A client message about `window` of the given type, with two values, sent
// to `to` (the window itself, or the root for the window manager).
inline void SendClientMessage(Display* display, Window to, Window window, const char* type, long first, long event_mask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, to, False, event_mask, &event);
    XFlush(display);
}

inline void SendCloseRequest(Display* display, Window window)
{
    SendClientMessage(display, window, window, "WM_PROTOCOLS",
                      static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)), NoEventMask);
}

// A scaled picture reaches the window a screen row a request, so a grab the
// server makes between two of them holds whole rows of the frame before or
// after the one it shows. Such a grab is no fault of the picture: every row
// that is not the frame at `phase` is exactly its neighbour's. The screen
// pixels that are not the frame at `phase`, or nothing for a torn grab, to
// be taken again.
inline std::optional<int> WrongUnlessTorn(const Plasma& plasma, const ScaledView& view, const Picture& screen,
                                          int phase, bool either_on_edges)
{
    const auto frame = ShownFrame(plasma, phase, Width, Height);
    std::vector<int> wrong_rows;
    int wrong = 0;
    for (int sy = 0; sy < screen.height; ++sy)
        if (const int in_row = view.WrongInRow(screen, frame, sy, either_on_edges)) {
            wrong += in_row;
            wrong_rows.push_back(sy);
        }
    if (wrong_rows.empty()) return 0;
    const auto before = ShownFrame(plasma, (phase + PhaseCount - 1) % PhaseCount, Width, Height);
    const auto after = ShownFrame(plasma, (phase + 1) % PhaseCount, Width, Height);
    for (const int sy : wrong_rows)
        if (view.WrongInRow(screen, before, sy, either_on_edges) != 0 &&
            view.WrongInRow(screen, after, sy, either_on_edges) != 0)
            return wrong;
    return std::nullopt;
}

inline void SendKey(Display* display, Window window, KeySym key)
{
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        event.xkey.same_screen = True;
        event.xkey.time = CurrentTime;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

// What a window showed once it held an exact frame scaled to its size.
struct ScaledShown {
    Window window = 0;
    int phase = -1;
    int wrong = -1; // its pixels other than the frame pixel under their centre, black around
};

// Waits until the window that `find` gives (afresh each time, since
// windows may be made again) is width × height and shows one of the
// frames scaled to it; then checks that grab whole.
inline std::optional<ScaledShown> WaitForScaledFrame(Display* display, const Plasma& plasma, const Frames& frames,
                                                     const std::function<std::optional<Window>()>& find, int width,
                                                     int height, bool either_on_edges,
                                                     std::chrono::milliseconds limit = 10s)
{
    const ScaledView view(width, height);
    return Within<ScaledShown>(limit, [&]() -> std::optional<ScaledShown> {
        const auto window = find();
        if (!window) return std::nullopt;
        const Picture picture = Grab(display, *window);
        if (picture.width != width || picture.height != height) return std::nullopt;
        const auto found = frames.Find(view.FrameOf(picture));
        if (!found) return std::nullopt;
        const auto wrong = WrongUnlessTorn(plasma, view, picture, found->phase, either_on_edges);
        if (!wrong) return std::nullopt;
        return ScaledShown{*window, found->phase, *wrong};
    });
}

// The first window of that name, found from the root.
inline std::function<std::optional<Window>()> Named(Display* display, const char* name)
{
    return [display, name] { return FindByName(display, DefaultRootWindow(display), name); };
}

} // namespace end_to_end

using namespace end_to_end;
