#include "Input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "relative-pointer-unstable-v1-client-protocol.h"

namespace wayland {
namespace {

// A move of the pointer by this much, in the desktop's units, is a person's
// doing; less is the mouse's twitch, or the desk's.
constexpr double Twitch = 10;

template <class... Args>
void Ignore(void*, Args...)
{
}

// The desktop's pointer size (XCURSOR_SIZE, as toolkits read it), else 24.
int PointerSize()
{
    const char* size = std::getenv("XCURSOR_SIZE");
    const int asked = size ? std::atoi(size) : 0;
    return asked > 0 && asked <= 256 ? asked : 24;
}

} // namespace

void DestroyRelativePointer(zwp_relative_pointer_v1* pointer)
{
    zwp_relative_pointer_v1_destroy(pointer);
}

Input::Input(Connection& connection, std::function<bool(const wl_surface*)> ours)
    : connection_(connection), ours_(std::move(ours)), xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    Capabilities(connection.SeatCapabilities());
    connection.OnSeat([this](uint32_t capabilities) { Capabilities(capabilities); });
}

Input::~Input()
{
    connection_.OnSeat(nullptr);
    cursor_.reset();
    cursors_.reset();
    relative_.reset();
    pointer_.reset();
    keyboard_.reset();
}

void Input::Capabilities(uint32_t capabilities)
{
    Input* self = this;
    wl_seat* seat = connection_.Seat();
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->keyboard_) {
        self->keyboard_.reset(wl_seat_get_keyboard(seat));
        static const wl_keyboard_listener keys = {
            Keymap,
            // Keys held as the focus comes or goes are let go elsewhere.
            [](void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {
            static_cast<Input*>(data)->keys_down_ = 0;
            },
            [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
            static_cast<Input*>(data)->keys_down_ = 0;
        },
                                          Key, Modifiers, Ignore<wl_keyboard*, int32_t, int32_t>,
                                          };
        wl_keyboard_add_listener(self->keyboard_.get(), &keys, self);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) {
        self->keyboard_.reset();
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !self->pointer_) {
        self->pointer_.reset(wl_seat_get_pointer(seat));
        static const wl_pointer_listener pointer = {
            PointerEntered,
            PointerLeft,
            PointerMoved,
            Button,
            Ignore<wl_pointer*, uint32_t, uint32_t, wl_fixed_t>,
            Ignore<wl_pointer*>,
            Ignore<wl_pointer*, uint32_t>,
            Ignore<wl_pointer*, uint32_t, uint32_t>,
            Ignore<wl_pointer*, uint32_t, int32_t>,
            nullptr, // axis_value120, of a later version than bound
        };
        wl_pointer_add_listener(self->pointer_.get(), &pointer, self);
        // A compositor may say nothing of where the pointer was when a
        // surface comes under it until it moves, and then only where it
        // went: its moves as such are counted too, where they are offered.
        if (zwp_relative_pointer_manager_v1* moves = self->connection_.RelativePointers()) {
            self->relative_.reset(zwp_relative_pointer_manager_v1_get_relative_pointer(moves, self->pointer_.get()));
            static const zwp_relative_pointer_v1_listener moved = {MovedBy};
            zwp_relative_pointer_v1_add_listener(self->relative_.get(), &moved, self);
        }
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER)) {
        self->relative_.reset();
        self->pointer_.reset();
        self->pointer_serial_ = 0;
    }
}

void Input::Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto* self = static_cast<Input*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && self->xkb_) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The text ends in its NUL, within `size`.
            self->keymap_.reset(xkb_keymap_new_from_string(self->xkb_.get(), static_cast<const char*>(text),
                                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
            munmap(text, size);
            self->state_.reset(self->keymap_ ? xkb_state_new(self->keymap_.get()) : nullptr);
        }
    }
    close(fd);
}

void Input::Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    auto* self = static_cast<Input*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        if (self->keys_down_ > 0) --self->keys_down_;
        return;
    }
    ++self->keys_down_;
    self->touched_ = true;
    if (!self->state_ || self->count_ == self->pressed_.size()) return;
    // The compositor's key codes are evdev's; xkb's are 8 more.
    KeyPress press;
    press.symbol = xkb_keysym_to_lower(xkb_state_key_get_one_sym(self->state_.get(), key + 8));
    press.alt = xkb_state_mod_name_is_active(self->state_.get(), XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    self->pressed_[(self->first_ + self->count_++) % self->pressed_.size()] = press;
}

void Input::Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                      uint32_t group)
{
    auto* self = static_cast<Input*>(data);
    if (self->state_) xkb_state_update_mask(self->state_.get(), depressed, latched, locked, 0, 0, group);
}

bool Input::NextPress(KeyPress& press)
{
    if (count_ == 0) return false;
    press = pressed_[first_];
    first_ = (first_ + 1) % pressed_.size();
    --count_;
    return true;
}

void Input::PointerEntered(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto* self = static_cast<Input*>(data);
    if (!self->ours_(surface)) return; // the decorations', which libdecor sees to
    self->pointer_serial_ = serial;
    self->pointer_on_ = surface;
    self->ShowPointer();
    self->PointerAt(surface, x, y);
}

void Input::PointerMoved(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto* self = static_cast<Input*>(data);
    if (self->pointer_on_) self->PointerAt(self->pointer_on_, x, y);
}

void Input::Button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    auto* self = static_cast<Input*>(data);
    if (self->pointer_on_ && state == WL_POINTER_BUTTON_STATE_PRESSED) self->touched_ = true;
}

// From one surface to another is a move across outputs, never a twitch.
void Input::PointerAt(const wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    const double at_x = wl_fixed_to_double(x), at_y = wl_fixed_to_double(y);
    if (!origin_surface_) {
        origin_surface_ = surface;
        origin_x_ = at_x;
        origin_y_ = at_y;
    } else if (surface != origin_surface_ || std::hypot(at_x - origin_x_, at_y - origin_y_) > Twitch) {
        touched_ = true;
    }
}

void Input::MovedBy(void* data, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t,
                    wl_fixed_t)
{
    // Sent only while the pointer is on a surface of ours, and perhaps
    // before its enter says which.
    auto* self = static_cast<Input*>(data);
    self->moved_x_ += wl_fixed_to_double(dx);
    self->moved_y_ += wl_fixed_to_double(dy);
    if (std::hypot(self->moved_x_, self->moved_y_) > Twitch) self->touched_ = true;
}

void Input::Untouched()
{
    touched_ = false;
    moved_x_ = moved_y_ = 0;
    origin_surface_ = nullptr;
}

void Input::PointerLeft(void* data, wl_pointer*, uint32_t, wl_surface* surface)
{
    auto* self = static_cast<Input*>(data);
    if (self->ours_(surface) || surface == self->pointer_on_) {
        self->pointer_serial_ = 0;
        self->pointer_on_ = nullptr;
    }
}

void Input::HidePointer(bool hide)
{
    hidden_ = hide;
    ShowPointer();
}

// The pointer a surface shows is the client's to set each time it enters.
void Input::ShowPointer()
{
    if (!pointer_ || pointer_serial_ == 0) return;
    if (hidden_) {
        wl_pointer_set_cursor(pointer_.get(), pointer_serial_, nullptr, 0, 0);
        return;
    }
    if (!cursors_) cursors_.reset(wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), PointerSize(), connection_.Shm()));
    wl_cursor* arrow = nullptr;
    for (const char* name : {"default", "left_ptr"})
        if (!arrow && cursors_) arrow = wl_cursor_theme_get_cursor(cursors_.get(), name);
    if (!arrow || arrow->image_count == 0) return; // the compositor's own, then
    wl_cursor_image* image = arrow->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer) return;
    if (!cursor_) cursor_.reset(wl_compositor_create_surface(connection_.Compositor()));
    wl_surface_attach(cursor_.get(), buffer, 0, 0);
    wl_surface_damage(cursor_.get(), 0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
    wl_surface_commit(cursor_.get());
    wl_pointer_set_cursor(pointer_.get(), pointer_serial_, cursor_.get(), static_cast<int32_t>(image->hotspot_x),
                          static_cast<int32_t>(image->hotspot_y));
}

} // namespace wayland
