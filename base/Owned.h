// A C library's object owned the one way everywhere: a unique_ptr whose
// deleter is the library's own release function, named in the type, so it
// costs no more than the pointer.
#pragma once

#include <memory>
#include <type_traits>

template <auto Release>
struct ReleasedBy {
    template <class T>
    void operator()(T* object) const
    {
        static_cast<void>(Release(object)); // what a release returns says nothing we act on
    }
};

// Owned<SDL_Surface, SDL_FreeSurface>, Owned<wl_buffer, wl_buffer_destroy>.
template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleasedBy<Release>>;

// For handles that are pointers by another name (FT_Face, HFONT, XrmDatabase).
template <class Handle, auto Release>
using OwnedHandle = Owned<std::remove_pointer_t<Handle>, Release>;
