// Sets one output's scale on KWin, as the display settings do, through
// kde_output_management_v2: kde_output_scale NAME SCALE (Virtual-1 2, say).
// KWin's virtual backend gives every output the one scale it was started
// with; a desktop of mixed scales is made so. Status 0 once KWin has
// applied it; else 1, with why on stderr.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace {

// Runs as a one-shot Wayland client: it collects the compositor's globals, picks the output device
// by name, sends one configuration and turns the answer into the exit status. The registry
// callback binds what it needs into a Globals on main's stack, and each device's own listener then
// fills in its name. So names can be compared only after a second round trip, and the exit status
// waits for the compositor's verdict. The empty handler template fills listener slots whose events
// don't matter here.
template <class... Args>
void Ignore(void*, Args...)
{
}

struct Device {
    // The proxy bound at version 2, kept because the scale request must name the device.
    kde_output_device_v2* device = nullptr;
    std::string name;
};

struct Globals {
    // Stays null if the compositor doesn't announce the interface, which main checks before use.
    kde_output_management_v2* management = nullptr;
    std::vector<Device*> devices;
};

void Named(void* data, kde_output_device_v2*, const char* name)
{
    static_cast<Device*>(data)->name = name;
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        globals->management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
    } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && version >= 2) {
        // On the heap because its address is the listener's data, which must hold while the vector
        // grows.
        auto* device = new Device;
        device->device =
            static_cast<kde_output_device_v2*>(wl_registry_bind(registry, name, &kde_output_device_v2_interface, 2));
        // Slots follow the protocol's event order, so the name handler must stay fifteenth.
        // Static, since libwayland keeps the pointer; no slot is null, as libwayland aborts on an
        // event without a handler.
        static const kde_output_device_v2_listener events = {
            Ignore<kde_output_device_v2*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                   int32_t>,
            Ignore<kde_output_device_v2*, kde_output_device_mode_v2*>,
            Ignore<kde_output_device_v2*, kde_output_device_mode_v2*>,
            Ignore<kde_output_device_v2*>,
            Ignore<kde_output_device_v2*, wl_fixed_t>,
            Ignore<kde_output_device_v2*, const char*>,
            Ignore<kde_output_device_v2*, int32_t>,
            Ignore<kde_output_device_v2*, const char*>,
            Ignore<kde_output_device_v2*, const char*>,
            Ignore<kde_output_device_v2*, const char*>,
            Ignore<kde_output_device_v2*, uint32_t>,
            Ignore<kde_output_device_v2*, uint32_t>,
            Ignore<kde_output_device_v2*, uint32_t>,
            Ignore<kde_output_device_v2*, uint32_t>,
            Named,
        };
        kde_output_device_v2_add_listener(device->device, &events, device);
        globals->devices.push_back(device);
    }
}

void GlobalGone(void*, wl_registry*, uint32_t) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kde_output_scale NAME SCALE\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kde_output_scale: no compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {Global, GlobalGone};
    wl_registry_add_listener(registry, &listener, &globals);
    // Delivers the globals; the binds made in the callback go out after this, so names need
    // another trip.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display); // the devices' own events
    Device* chosen = nullptr;
    for (Device* device : globals.devices)
        if (device->name == argv[1]) chosen = device;
    if (!globals.management || !chosen) {
        std::fprintf(stderr, "kde_output_scale: no output management, or no output named %s\n", argv[1]);
        return 1;
    }
    kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(globals.management);
    // -1 means no answer yet; the listener writes 0 for applied, 1 for failed.
    int result = -1;
    static const kde_output_configuration_v2_listener outcome = {
        [](void* data, kde_output_configuration_v2*) { *static_cast<int*>(data) = 0; },
        [](void* data, kde_output_configuration_v2*) { *static_cast<int*>(data) = 1; },
    };
    kde_output_configuration_v2_add_listener(configuration, &outcome, &result);
    // The wire carries 24.8 fixed point, in steps of 1/256: 1.25 goes as 320.
    kde_output_configuration_v2_scale(configuration, chosen->device, wl_fixed_from_double(std::atof(argv[2])));
    kde_output_configuration_v2_apply(configuration);
    // Dispatch sends the queued requests, then blocks for events. A lost connection ends the loop
    // with -1, reported as not applied.
    while (result < 0 && wl_display_dispatch(display) >= 0) {
    }
    if (result != 0) std::fprintf(stderr, "kde_output_scale: KWin did not apply scale %s to %s\n", argv[2], argv[1]);
    wl_display_disconnect(display);
    return result == 0 ? 0 : 1;
}
