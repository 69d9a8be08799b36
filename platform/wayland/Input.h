// The seat's keyboard and pointer as our surfaces take them: keys read
// through the keymap the compositor gives (xkbcommon), each press kept
// for the host to take once the events in hand are handled; over them, the
// desktop's own pointer, or none; and whether anyone has touched them: a
// key, a click, or the pointer moved more than a twitch.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstddef>
#include <functional>

#include "Connection.h"
#include "Owned.h"

struct zwp_relative_pointer_v1;
#include "Proxies.h"

namespace wayland {

void DestroyRelativePointer(zwp_relative_pointer_v1* pointer);

// A key pressed on the window: its symbol, and whether Alt was held.
struct KeyPress {
    xkb_keysym_t symbol = XKB_KEY_NoSymbol;
    bool alt = false;
};

class Input {
public:
    // `ours` says which surfaces are the program's (a cover's decorations
    // are libdecor's).
    Input(Connection& connection, std::function<bool(const wl_surface*)> ours);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The keys pressed since last asked, oldest first, one at a time.
    bool NextPress(KeyPress& press);
    // Hides the pointer while it is over our surfaces, or shows it again.
    void HidePointer(bool hide);
    // Whether a key, a click, or a move of the pointer beyond a twitch has
    // come since the last Untouched; the pointer's first place after that
    // is where a move is measured from.
    bool Touched() const { return touched_; }
    void Untouched();
    // Keys pressed on our surfaces and not yet let go.
    int KeysDown() const { return keys_down_; }

private:
    void Capabilities(uint32_t capabilities);
    static void Keymap(void* data, wl_keyboard* keyboard, uint32_t format, int32_t fd, uint32_t size);
    static void Key(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t time, uint32_t key, uint32_t state);
    static void Modifiers(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group);
    static void PointerEntered(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                               wl_fixed_t y);
    static void PointerLeft(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface);
    static void PointerMoved(void* data, wl_pointer* pointer, uint32_t time, wl_fixed_t x, wl_fixed_t y);
    static void Button(void* data, wl_pointer* pointer, uint32_t serial, uint32_t time, uint32_t button,
                       uint32_t state);
    void PointerAt(const wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    static void MovedBy(void* data, zwp_relative_pointer_v1* pointer, uint32_t time_high, uint32_t time_low,
                        wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t dx_raw, wl_fixed_t dy_raw);
    void ShowPointer();

    Connection& connection_;
    std::function<bool(const wl_surface*)> ours_;
    Held<wl_keyboard> keyboard_;
    Held<wl_pointer> pointer_;
    Owned<zwp_relative_pointer_v1, DestroyRelativePointer> relative_;
    Owned<xkb_context, xkb_context_unref> xkb_;
    Owned<xkb_keymap, xkb_keymap_unref> keymap_;
    Owned<xkb_state, xkb_state_unref> state_;
    Owned<wl_cursor_theme, wl_cursor_theme_destroy> cursors_;
    Owned<wl_surface, DestroySurface> cursor_;
    uint32_t pointer_serial_ = 0; // of its entering the window; 0 while elsewhere
    bool hidden_ = false;
    std::array<KeyPress, 16> pressed_{}; // more between two looks are dropped
    std::size_t first_ = 0, count_ = 0;
    int keys_down_ = 0;
    bool touched_ = false;
    const wl_surface* pointer_on_ = nullptr; // where the pointer is, while on ours
    const wl_surface* origin_surface_ = nullptr;
    double origin_x_ = 0, origin_y_ = 0; // where it was first seen since Untouched
    double moved_x_ = 0, moved_y_ = 0;   // how far it has moved since then, over ours
};

} // namespace wayland
