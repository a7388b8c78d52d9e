// The Linux installer: GTK 3 + WebKitGTK 4.1 around the shared host.
#include <span>
#include <vector>

#include "engine/system.h"
#include "gtk/gtk_platform.h"
#include "gtk/test_switches.h"
#include "host/startup.h"

int main(int argc, char** argv) {
    std::vector<harrow::NativeArg> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    harrow::gtk::GtkPlatform platform(harrow::gtk::test_ready_probe());
    return harrow::run_installer(args, platform, harrow::make_native_system());
}
