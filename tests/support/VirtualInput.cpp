// A person's hands for a test, through what a compositor offers a client:
// wlroots' virtual pointer and keyboard (sway), else KWin's fake input. The
// devices stay plugged in for the program's life (sway stops sending
// pointer events to a client when devices come and go). Commands on stdin,
// a line each, each answered "did ..." once the compositor has it:
//
//     move DX DY     the pointer moved by DX, DY (desktop units)
//     click          the left button pressed and let go
//     key CODE       a key (its evdev code: 57 space, 1 Esc) pressed and let go
//
// It says "ready" once its devices are there, and ends at the end of stdin.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    if (is(wl_seat_interface) && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (is(zwlr_virtual_pointer_manager_v1_interface))
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (is(zwp_virtual_keyboard_manager_v1_interface))
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (is(org_kde_kwin_fake_input_interface))
        globals->fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4));
}

void GlobalGone(void*, wl_registry*, uint32_t) {}

// The US keymap, as the virtual keyboard must give one before its keys.
bool SendKeymap(zwp_virtual_keyboard_v1* keyboard)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool sent = false;
    if (text) {
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
            sent = true;
        }
        if (fd >= 0) close(fd);
        std::free(text);
    }
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    return sent;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_input: no compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {Global, GlobalGone};
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    if (globals.pointers && globals.keyboards && globals.seat) {
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
        if (!SendKeymap(keyboard)) return 1;
    } else if (globals.fake) {
        org_kde_kwin_fake_input_authenticate(globals.fake, "tarnwave tests", "a person's input, for a test");
    } else {
        std::fprintf(stderr, "virtual_input: the compositor offers no virtual input\n");
        return 1;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    std::cout << "ready" << std::endl;
    uint32_t time = 0;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        time += 10;
        if (what == "move") {
            double dx = 0, dy = 0;
            words >> dx >> dy;
            if (pointer) {
                zwlr_virtual_pointer_v1_motion(pointer, time, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
                zwlr_virtual_pointer_v1_frame(pointer);
            } else {
                org_kde_kwin_fake_input_pointer_motion(globals.fake, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
            }
        } else if (what == "click") {
            for (const uint32_t state : {1u, 0u}) {
                if (pointer) {
                    zwlr_virtual_pointer_v1_button(pointer, time, BTN_LEFT, state);
                    zwlr_virtual_pointer_v1_frame(pointer);
                } else {
                    org_kde_kwin_fake_input_button(globals.fake, BTN_LEFT, state);
                }
            }
        } else if (what == "key") {
            uint32_t code = 0;
            words >> code;
            for (const uint32_t state : {1u, 0u}) {
                if (keyboard)
                    zwp_virtual_keyboard_v1_key(keyboard, time, code, state);
                else
                    org_kde_kwin_fake_input_keyboard_key(globals.fake, code, state);
            }
        } else {
            std::cout << "unknown " << line << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << "did " << line << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
