// wlroots' layer shell, as C++ can include it: its get_layer_surface names
// an argument `namespace`, a word C++ keeps for itself.
#pragma once

#include <wayland-client.h>

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): only the header's own argument name
#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
