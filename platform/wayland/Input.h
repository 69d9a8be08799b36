// The seat's keyboard and pointer as the window takes them: keys read
// through the keymap the compositor gives (xkbcommon), each press kept
// for the host to take once the events in hand are handled; and over the
// window, the desktop's own pointer, or none in full screen.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstddef>

#include "Connection.h"
#include "Owned.h"
#include "Proxies.h"

namespace wayland {

// A key pressed on the window: its symbol, and whether Alt was held.
struct KeyPress {
    xkb_keysym_t symbol = XKB_KEY_NoSymbol;
    bool alt = false;
};

class Input {
public:
    Input(Connection& connection, wl_surface* window);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The keys pressed since last asked, oldest first, one at a time.
    bool NextPress(KeyPress& press);
    // Hides the pointer while it is over the window, or shows it again.
    void HidePointer(bool hide);

private:
    void Capabilities(uint32_t capabilities);
    static void Keymap(void* data, wl_keyboard* keyboard, uint32_t format, int32_t fd, uint32_t size);
    static void Key(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t time, uint32_t key, uint32_t state);
    static void Modifiers(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group);
    static void PointerEntered(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                               wl_fixed_t y);
    static void PointerLeft(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface);
    void ShowPointer();

    Connection& connection_;
    wl_surface* window_;
    Held<wl_keyboard> keyboard_;
    Held<wl_pointer> pointer_;
    Owned<xkb_context, xkb_context_unref> xkb_;
    Owned<xkb_keymap, xkb_keymap_unref> keymap_;
    Owned<xkb_state, xkb_state_unref> state_;
    Owned<wl_cursor_theme, wl_cursor_theme_destroy> cursors_;
    Owned<wl_surface, DestroySurface> cursor_;
    uint32_t pointer_serial_ = 0; // of its entering the window; 0 while elsewhere
    bool hidden_ = false;
    std::array<KeyPress, 16> pressed_{}; // more between two looks are dropped
    std::size_t first_ = 0, count_ = 0;
};

} // namespace wayland
