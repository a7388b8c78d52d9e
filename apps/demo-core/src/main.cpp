// The demo installation core: one program that installs, uninstalls (as uninstall.exe or when given
// "_?="), and plays the installed application (as "Harrow Launcher.exe"). See README.md.
#include <exception>

#include "demo_platform.h"
#include "demo_run.h"

int main(int argc, char** argv) {
    try {
        std::string commandLine = demo::command_line_tail(argc, argv);
        std::filesystem::path self = demo::own_executable_path();
        return demo::run_demo(demo::choose_mode(self, commandLine), commandLine, self, demo::environment_value);
    } catch (const std::exception&) {
        // A malformed knob (HARROW_DEMO_EXIT_CODE=abc) or a file-system surprise.
        return 3;
    }
}
