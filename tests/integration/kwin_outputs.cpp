// Changes a display of a headless KWin for end-to-end tests, as the display settings
// do, through KWin's output-management protocol (kde_output_management_v2 with
// kde_output_device_v2), which the test KWin offers to every client.
//
//   kwin_outputs NAME enable|disable   turns the output named so (Virtual-0, ...) on or off
//   kwin_outputs NAME scale FACTOR     gives it that scale: its size in the desktop's
//                                      space is its mode's divided by the factor
//
// Exits 0 once KWin has applied the change, 1 if it refused it, does not offer the
// protocols, has no output of that name or the arguments are malformed.

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

#include "wayland_tool.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Output {
    kde_output_device_v2* device = nullptr;
    std::string name;
};

struct Globals {
    kde_output_management_v2* management = nullptr;
    std::vector<Output*> outputs;
};

// The device's events this tool does not need.
void geometry(void*, kde_output_device_v2*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
              const char*, const char*, std::int32_t) {}
void currentMode(void*, kde_output_device_v2*, kde_output_device_mode_v2*) {}
void mode(void*, kde_output_device_v2*, kde_output_device_mode_v2*) {}
void done(void*, kde_output_device_v2*) {}
void scale(void*, kde_output_device_v2*, wl_fixed_t) {}
void text(void*, kde_output_device_v2*, const char*) {}
void enabled(void*, kde_output_device_v2*, std::int32_t) {}
void flags(void*, kde_output_device_v2*, std::uint32_t) {}

void named(void* data, kde_output_device_v2*, const char* name) { static_cast<Output*>(data)->name = name; }

// Named one by one: newer KWins' protocol files add events, which a device bound at
// version 2 is never sent.
kde_output_device_v2_listener deviceEvents() {
    kde_output_device_v2_listener events{};
    events.geometry = geometry;
    events.current_mode = currentMode;
    events.mode = mode;
    events.done = done;
    events.scale = scale;
    events.edid = text;
    events.enabled = enabled;
    events.uuid = text;
    events.serial_number = text;
    events.eisa_id = text;
    events.capabilities = flags;
    events.overscan = flags;
    events.vrr_policy = flags;
    events.rgb_range = flags;
    events.name = named;
    return events;
}
const kde_output_device_v2_listener deviceListener = deviceEvents();

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        globals->management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
    } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && version >= 2) {
        // Version 2 brings the output's name.
        auto* output = new Output;
        output->device =
            static_cast<kde_output_device_v2*>(wl_registry_bind(registry, name, &kde_output_device_v2_interface, 2));
        kde_output_device_v2_add_listener(output->device, &deviceListener, output);
        globals->outputs.push_back(output);
    }
}

void removed(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{announced, removed};

// 1 applied, 0 refused, -1 not yet told.
void applied(void* data, kde_output_configuration_v2*) { *static_cast<int*>(data) = 1; }
void failed(void* data, kde_output_configuration_v2*) { *static_cast<int*>(data) = 0; }

// Likewise: a configuration of management version 1 is sent these two.
kde_output_configuration_v2_listener configurationEvents() {
    kde_output_configuration_v2_listener events{};
    events.applied = applied;
    events.failed = failed;
    return events;
}
const kde_output_configuration_v2_listener configurationListener = configurationEvents();

// Asks for the change; false when the arguments are malformed.
bool configure(kde_output_configuration_v2* configuration, kde_output_device_v2* device, int argc, char** argv) {
    const std::string what = argv[2];
    if (argc == 3 && (what == "enable" || what == "disable")) {
        kde_output_configuration_v2_enable(configuration, device, what == "enable" ? 1 : 0);
        return true;
    }
    if (argc == 4 && what == "scale") {
        char* end = nullptr;
        const double factor = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(factor > 0)) return false;
        kde_output_configuration_v2_scale(configuration, device, wl_fixed_from_double(factor));
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kwin_outputs NAME enable|disable|scale FACTOR\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = nullptr;
    wl_display* display = connectTool("kwin_outputs", registryListener, &globals, registry);
    if (!display) return 1;
    // Each output's description.
    wl_display_roundtrip(display);
    int status = 1;
    kde_output_device_v2* device = nullptr;
    for (const Output* output : globals.outputs)
        if (output->name == argv[1]) device = output->device;
    if (!globals.management) {
        std::fprintf(stderr, "kwin_outputs: the compositor does not offer kde_output_management_v2\n");
    } else if (!device) {
        std::fprintf(stderr, "kwin_outputs: no output named \"%s\"\n", argv[1]);
    } else {
        kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(globals.management);
        int answer = -1;
        kde_output_configuration_v2_add_listener(configuration, &configurationListener, &answer);
        if (!configure(configuration, device, argc, argv)) {
            std::fprintf(stderr, "kwin_outputs: cannot read the change \"%s\"\n", argv[2]);
        } else {
            kde_output_configuration_v2_apply(configuration);
            while (answer < 0 && wl_display_dispatch(display) >= 0) {}
            if (answer == 1)
                status = 0;
            else
                std::fprintf(stderr, "kwin_outputs: KWin did not apply the change\n");
        }
        kde_output_configuration_v2_destroy(configuration);
        kde_output_management_v2_destroy(globals.management);
    }
    for (Output* output : globals.outputs) {
        kde_output_device_v2_destroy(output->device);
        delete output;
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
