#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utf.h"
#include "options/installer_settings.h"
#include "options/launch_options.h"

// The input is a command line (UTF-16 code units): split it, parse it, check it and write the
// settings, as a start of the program would.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring line;
    for (std::size_t i = 0; i + 1 < size; i += 2) line += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    auto args = harrow::split_command_line(line);
    auto options = harrow::parse_launch_options(args);
    if (!options) return 0;
    (void)harrow::check_uninstall_directory(options->installDir);
    (void)harrow::check_launch_options(*options, [](const harrow::OsPath&) { return true; });
    (void)harrow::settings_json(harrow::build_settings(*options, "data:"));
    return 0;
}
