/*
 * Plays an installer, an uninstaller or the installed application, with misbehaviour switched on
 * through the environment. choose_mode picks the part; run_demo then reads the settings, logs the
 * call, parses the arguments and hands over. Install copies the running program under the two
 * names that choose_mode recognises, so a later start of either copy takes another part. It also
 * leaves resource-dir.txt, from which uninstall learns where the data folder is. Progress goes
 * through a status file that each write replaces, and the outcome is also returned as the exit
 * code.
 */
#include "demo_run.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/core_command_line.h"
#include "demo_platform.h"

namespace demo {
using harrow::CoreCommandLine;
using harrow::parse_core_command_line;
namespace {

namespace fs = std::filesystem;

// Exit codes of the demo's own protocol checks (documented in the README).
constexpr int bad_arguments_exit = 2;
constexpr int install_failed_exit = 4;
constexpr int removal_failed_exit = 5;

// A char8_t string is taken as UTF-8 on every platform, whereas a plain char string would be read
// in the native narrow encoding on Windows.
fs::path from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Bytes of 0x80 and above stay as they are, so multi-byte UTF-8 letters survive.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool write_text(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Closing flushes the buffer, so a write that fails late shows only now; a failed open is
    // caught here as well.
    return !out.fail();
}

// Failures are not reported, so an unwritable log does not change the run's result.
void append_text(const fs::path& path, std::string_view line) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << '\n';
}

// A file that cannot be opened gives an empty text, which uninstall takes as "no data folder
// known".
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The misbehaviour knobs, read once from the environment.
struct Settings {
    int exitCode = 0;
    std::chrono::milliseconds stepDelay{150};
    bool writeStatus = true;
    bool utf16 = false;
    bool hang = false;
    // When unset, install and uninstall each fall back on their own list of steps.
    std::optional<std::vector<std::string>> steps;
    std::optional<std::string> finalStatus;
    std::optional<std::string> errorText;
    std::vector<std::string> leave;
    std::optional<fs::path> log;
    std::optional<fs::path> hold;
};

// Empty parts are kept: "5,,20" gives "5", "" and "20", and an empty text gives one empty part.
std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        parts.emplace_back(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

Settings read_settings(const EnvironmentLookup& environment) {
    Settings settings;
    // Base 0 also accepts hexadecimal, and reads a leading 0 as octal: 0x10 is 16 and 010 is 8.
    // Text that is no number makes stoll throw out of run_demo.
    if (auto code = environment("HARROW_DEMO_EXIT_CODE")) {
        // Parsed wide so that 4294967295 and -1 both mean the 32-bit pattern FFFFFFFF.
        long long value = std::stoll(*code, nullptr, 0);
        settings.exitCode = static_cast<int>(static_cast<std::uint32_t>(value));
    }
    if (auto delay = environment("HARROW_DEMO_STEP_MS"))
        settings.stepDelay = std::chrono::milliseconds(std::stoll(*delay));
    // For this knob and the next two only presence counts, so HARROW_DEMO_NO_STATUS=0 turns the
    // status file off too.
    settings.writeStatus = !environment("HARROW_DEMO_NO_STATUS");
    settings.utf16 = environment("HARROW_DEMO_UTF16").has_value();
    settings.hang = environment("HARROW_DEMO_HANG").has_value();
    if (auto steps = environment("HARROW_DEMO_STEPS")) settings.steps = split_list(*steps);
    settings.finalStatus = environment("HARROW_DEMO_FINAL_STATUS");
    settings.errorText = environment("HARROW_DEMO_ERROR");
    if (auto leave = environment("HARROW_DEMO_LEAVE")) settings.leave = split_list(*leave);
    if (auto log = environment("HARROW_DEMO_LOG")) settings.log = from_utf8(*log);
    if (auto hold = environment("HARROW_DEMO_HOLD")) settings.hold = from_utf8(*hold);
    return settings;
}

class StatusWriter {
public:
    StatusWriter(std::optional<fs::path> path, const Settings& settings)
        : path_(std::move(path)), settings_(settings) {}

    void write(std::string_view text) const {
        if (!path_ || !settings_.writeStatus) return;
        if (!settings_.utf16) {
            write_text(*path_, text);
            return;
        }
        // UTF-16LE with its byte-order mark; the texts written here are ASCII or UTF-8 messages.
        std::string bytes = "\xFF\xFE";
        std::u16string units;
        for (std::size_t i = 0; i < text.size();) {
            auto lead = static_cast<unsigned char>(text[i]);
            char32_t c = lead;
            // The lead byte gives the sequence length. A sequence cut off by the end of the text
            // skips the decoding below, keeps its lead byte as the character and ends the loop.
            std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (length > 1 && i + length <= text.size()) {
                // The mask keeps the lead byte's payload bits, and each following byte adds six
                // more. For C3 A9 the mask is 0x1F, leaving 3; then 3 * 64 + 0x29 is 0xE9.
                c = lead & (0x7F >> length);
                for (std::size_t k = 1; k < length; ++k)
                    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            i += length;
            // Characters past U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00.
            if (c >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(c);
            }
        }
        // Low byte first, by arithmetic, so the file is little-endian whatever the machine's own
        // byte order.
        for (char16_t unit : units) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        write_text(*path_, bytes);
    }

private:
    std::optional<fs::path> path_;
    // Held by reference, so the settings must outlive the writer; run_demo keeps them on its stack
    // for the whole run.
    const Settings& settings_;
};

void pause(const Settings& settings) {
    std::this_thread::sleep_for(settings.stepDelay);
}

// A test that has to act while a run is under way holds the run here until it writes the release
// file, instead of betting that its steps fit inside a delay on a busy machine.
void wait_for_release(const Settings& settings) {
    if (!settings.hold) return;
    // A check that fails counts as "not there yet", so the polling goes on, and it has no time
    // limit.
    std::error_code error;
    while (!fs::exists(*settings.hold, error)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

[[noreturn]] void hang_forever() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Writes the progress steps, one step delay apart; the last one only when `includeLast`.
void run_steps(const std::vector<std::string>& steps, const StatusWriter& status, const Settings& settings) {
    for (const auto& step : steps) {
        status.write(step);
        // The hang follows the first written step, so a reader sees one value and then silence.
        // With two or more steps, install has not created anything by then.
        if (settings.hang) hang_forever();
        pause(settings);
    }
}

std::optional<fs::path> status_path(const CoreCommandLine& args) {
    auto found = args.values.find("STATUS_FILE");
    if (found == args.values.end()) return std::nullopt;
    return from_utf8(found->second);
}

// Looks only for strangers. That the required arguments are present, and whether runInPlaceDir may
// be set, is for the callers to check.
bool has_only(const CoreCommandLine& args, std::initializer_list<const char*> flags,
              std::initializer_list<const char*> keys) {
    if (!args.unexpected.empty()) return false;
    for (const auto& flag : args.flags) {
        bool known = false;
        for (const char* allowed : flags) known = known || flag == allowed;
        if (!known) return false;
    }
    for (const auto& [key, value] : args.values) {
        bool known = false;
        for (const char* allowed : keys) known = known || key == allowed;
        if (!known) return false;
    }
    return true;
}

int install(const CoreCommandLine& args, std::string_view commandLine, const fs::path& self, const Settings& settings) {
    StatusWriter status(status_path(args), settings);
    bool complete = args.flags.contains("S") && args.flags.contains("NO_RUN_AFTER_INSTALL") &&
                    args.values.contains("INSTALL_DIR") && args.values.contains("RESOURCE_DIR") &&
                    args.values.contains("STATUS_FILE") && !args.runInPlaceDir;
    if (!complete || !has_only(args, {"S", "NO_RUN_AFTER_INSTALL", "NO_DESKTOP_SHORTCUT"},
                               {"INSTALL_DIR", "RESOURCE_DIR", "STATUS_FILE"})) {
        // The refusal shows in the exit code alone; uninstall also writes an error to the status
        // file.
        return bad_arguments_exit;
    }
    std::vector<std::string> steps = settings.steps.value_or(std::vector<std::string>{"5", "20", "45", "70", "90"});
    std::string last = settings.finalStatus.value_or("100");

    fs::path installDir = from_utf8(args.values.at("INSTALL_DIR"));
    fs::path resourceDir = from_utf8(args.values.at("RESOURCE_DIR"));
    std::error_code error;
    // The file work sits between the two halves. The five default steps give 2, so 5 and 20 come
    // before the copying and 45, 70 and 90 after it; a single step comes wholly after.
    std::size_t half = steps.size() / 2;
    run_steps(std::vector<std::string>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(half)), status,
              settings);
    // A directory that already exists is no error, so an update passes here.
    fs::create_directories(installDir, error);
    if (error) return install_failed_exit;
    fs::create_directories(resourceDir, error);
    if (error) return install_failed_exit;
    for (const char* name : {"Harrow Launcher.exe", "uninstall.exe"}) {
        // An update replaces the files of the last run. mingw's libstdc++ refuses to overwrite an
        // existing file with copy_file, so the old one goes first.
        fs::remove(installDir / name, error);
        // Removing a file that does not exist is no error either, so a first install gets through.
        if (error) return install_failed_exit;
        fs::copy_file(self, installDir / name, error);
        if (error) return install_failed_exit;
        make_executable(installDir / name);
    }
    // The chain stops at the first failed write. resource-dir.txt gets no newline because
    // uninstall uses its whole content as the path.
    bool written = write_text(installDir / "args.txt", std::string(commandLine) + "\n") &&
                   write_text(installDir / "resource-dir.txt", args.values.at("RESOURCE_DIR")) &&
                   write_text(resourceDir / "app-data.txt", "Harrow Launcher data\n");
    if (!args.flags.contains("NO_DESKTOP_SHORTCUT"))
        written = written && write_text(installDir / "desktop-shortcut.txt", "shortcut\n");
    if (!written) return install_failed_exit;
    // All files are in place while the run is held here, but the second half of the steps and the
    // final status are still to come.
    wait_for_release(settings);
    run_steps(std::vector<std::string>(steps.begin() + static_cast<std::ptrdiff_t>(half), steps.end()), status,
              settings);
    // Written whatever exit code is set, so a run can report "100" and still end with a failure
    // code.
    status.write(last);
    return settings.exitCode;
}

// Removes one installed file; a file named in HARROW_DEMO_LEAVE is kept on purpose.
std::optional<std::string> remove_installed(const fs::path& path, const Settings& settings) {
    // Only the file name is compared, not the folder. A kept file is not reported as a problem,
    // but it keeps its folder from being removed.
    for (const auto& kept : settings.leave) {
        if (path.filename() == from_utf8(kept)) return std::nullopt;
    }
    std::error_code error;
    // A file that is already gone counts as removed, which matters for launched.txt and
    // desktop-shortcut.txt, as not every installation has them.
    fs::remove(path, error);
    if (error) return "could not remove " + to_utf8(path) + ": " + error.message();
    return std::nullopt;
}

int uninstall(const CoreCommandLine& args, const Settings& settings) {
    StatusWriter status(status_path(args), settings);
    bool complete = args.flags.contains("S") && args.flags.contains("UI_CHILD") &&
                    args.values.contains("STATUS_FILE") && args.runInPlaceDir && !args.runInPlaceDir->empty();
    if (!complete || !has_only(args, {"S", "UI_CHILD", "DELETE_APP_DATA"}, {"STATUS_FILE"})) {
        status.write("error: the uninstaller received unexpected arguments");
        return bad_arguments_exit;
    }
    // Unlike install, all steps are written before the first file is touched.
    run_steps(settings.steps.value_or(std::vector<std::string>{"10", "40", "70"}), status, settings);
    wait_for_release(settings);

    fs::path installDir = from_utf8(*args.runInPlaceDir);
    std::optional<std::string> problem;
    // Must be read before the loop below, which deletes this very file.
    std::string resourceDir = read_text(installDir / "resource-dir.txt");
    for (const char* name : {"Harrow Launcher.exe", "uninstall.exe", "args.txt", "launched.txt", "desktop-shortcut.txt",
                             "resource-dir.txt"}) {
        // The loop carries on after a failure, and the first problem is the one reported.
        if (auto failed = remove_installed(installDir / name, settings); failed && !problem) problem = failed;
    }
    if (args.flags.contains("DELETE_APP_DATA") && !resourceDir.empty()) {
        if (auto failed = remove_installed(from_utf8(resourceDir) / "app-data.txt", settings); failed && !problem) {
            problem = failed;
        }
        std::error_code ignored;
        fs::remove(from_utf8(resourceDir), ignored);  // only when empty
    }
    std::error_code ignored;
    fs::remove(installDir, ignored);  // only when empty

    // A set final status wins over the error text, and both win over a real removal problem, which
    // then leaves no trace in the status or the exit code.
    if (settings.finalStatus) {
        status.write(*settings.finalStatus);
    } else if (settings.errorText) {
        status.write("error:" + *settings.errorText);
    } else if (problem) {
        status.write("error: " + *problem);
        // A configured exit code takes precedence: 7 stays 7, while 0 becomes 5 so that the
        // failure shows.
        return settings.exitCode != 0 ? settings.exitCode : removal_failed_exit;
    } else {
        status.write("100");
    }
    return settings.exitCode;
}

int application(std::string_view commandLine, const fs::path& self) {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    std::string record = "started\nargs: " + std::string(commandLine) + "\ncwd: " + to_utf8(cwd) + "\n";
    // The record goes beside the program, not into the working directory, and each start replaces
    // the last one. Uninstall removes it.
    return write_text(self.parent_path() / "launched.txt", record) ? 0 : 1;
}

}  // namespace

// The file name beats the arguments: UNINSTALL.EXE always uninstalls, and refuses an install
// command line as bad arguments.
Mode choose_mode(const fs::path& self, std::string_view commandLine) {
    std::string stem = lower_ascii(to_utf8(self.stem()));
    if (stem == "harrow launcher") return Mode::Application;
    if (stem == "uninstall") return Mode::Uninstall;
    CoreCommandLine args = parse_core_command_line(commandLine);
    return args.runInPlaceDir || args.flags.contains("UI_CHILD") ? Mode::Uninstall : Mode::Install;
}

int run_demo(Mode mode, std::string_view commandLine, const fs::path& self, const EnvironmentLookup& environment) {
    // Read first, so a malformed number throws before anything is logged or changed.
    Settings settings = read_settings(environment);
    const char* name = mode == Mode::Install ? "install" : mode == Mode::Uninstall ? "uninstall" : "application";
    // Logged before the arguments are checked, so refused calls appear too.
    if (settings.log) append_text(*settings.log, std::string(name) + " " + std::string(commandLine));
    CoreCommandLine args = parse_core_command_line(commandLine);
    switch (mode) {
        case Mode::Install: return install(args, commandLine, self, settings);
        case Mode::Uninstall: return uninstall(args, settings);
        case Mode::Application: return application(commandLine, self);
    }
    return bad_arguments_exit;
}

}  // namespace demo
