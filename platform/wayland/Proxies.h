// libwayland's destroy functions are static inline, which a member of a
// class in a header cannot name: objects held there are released by these.
#pragma once

#include <wayland-client.h>

#include "Owned.h"

namespace wayland {

// For objects the compositor keeps nothing of once the client forgets them.
template <class T>
void Forget(T* proxy)
{
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
}

void DestroySurface(wl_surface* surface);
void DestroyBuffer(wl_buffer* buffer);

template <class T>
using Held = Owned<T, Forget<T>>;

} // namespace wayland
