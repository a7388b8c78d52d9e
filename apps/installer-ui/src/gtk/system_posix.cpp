// The engine's operating-system seam on POSIX (Linux): open/read/write/unlink, mkdir, stat,
// posix_spawn and waitpid from the C library; elevation through polkit's pkexec. No other libraries.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/path_rules.h"
#include "engine/system.h"

extern char** environ;

namespace harrow {
namespace {

std::string error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::unexpected<std::string> fail_errno(int code) {
    return fail(error_text(code));
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

class ChildProcess final : public CoreProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() override {
        // Reap a child that has already ended; one still running is left alone rather than waited for.
        if (!code_) {
            int status = 0;
            ::waitpid(pid_, &status, WNOHANG);
        }
    }

    Result<std::optional<std::int32_t>> exit_code() override {
        if (code_) return code_;
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid_, &status, WNOHANG);
        } while (done == -1 && errno == EINTR);
        if (done == -1) return fail_errno(errno);
        if (done == 0) return std::optional<std::int32_t>{};
        // A core killed by a signal ends with the shell's 128 + signal number.
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_;
    std::optional<std::int32_t> code_;
};

// posix_spawn with a clean signal state: the child starts with no blocked signals and default
// handlers, whatever the host's threads have set up.
Result<pid_t> spawn(const char* file, std::vector<std::string> argv, bool searchPath, bool newSession) {
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (int rc = posix_spawnattr_init(&attributes); rc != 0) return fail_errno(rc);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    int rc = searchPath ? posix_spawnp(&pid, file, nullptr, &attributes, pointers.data(), environ)
                        : posix_spawn(&pid, file, nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return fail_errno(rc);
    return pid;
}

std::vector<std::string> command_argv(const OsPath& program, std::span<const std::string> args) {
    std::vector<std::string> argv{program.native()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class PosixSystem final : public System {
public:
    Result<void> create_directories(const OsPath& path) override {
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        int error = errno;
        if (error == EEXIST) return existing_directory(path);
        if (error != ENOENT) return fail_errno(error);
        // A pasted path may have thousands of levels: walk up to the nearest one that exists, then
        // create downward, cutting one copy of the text short at each parent's end, so that neither
        // the stack nor the memory grows with the depth beyond the path's own size.
        const std::vector<std::size_t> lengths = ancestor_lengths(path);
        std::string text = path.native();
        auto make = [&text](std::size_t length) {
            const char kept = text[length];
            text[length] = '\0';
            const int result = ::mkdir(text.c_str(), 0777) == 0 ? 0 : errno;
            text[length] = kept;
            return result;
        };
        std::size_t made = lengths.size();  // the deepest level that exists now
        for (std::size_t i = 1; i < lengths.size() && made == lengths.size(); ++i) {
            const int result = make(lengths[i]);
            if (result == EEXIST) {
                if (auto present = existing_directory(OsPath(text.substr(0, lengths[i]))); !present) return present;
            } else if (result != 0 && result != ENOENT) {
                return fail_errno(result);
            }
            if (result != ENOENT) made = i;
        }
        if (made == lengths.size()) return fail_errno(error);
        for (std::size_t i = made; i-- > 0;) {
            const int result = make(lengths[i]);
            if (result == EEXIST) {
                if (auto present = existing_directory(OsPath(text.substr(0, lengths[i]))); !present) return present;
            } else if (result != 0) {
                return fail_errno(result);
            }
        }
        return {};
    }

    Result<void> write_file(const OsPath& path, std::string_view bytes, CreateMode mode) override {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::Truncate ? O_TRUNC : O_EXCL);
        Descriptor file(::open(path.c_str(), flags, 0666));
        if (file.get() < 0) return fail_errno(errno);
        while (!bytes.empty()) {
            ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::close(file.release()) != 0) return fail_errno(errno);
        return {};
    }

    bool remove_file(const OsPath& path) override { return ::unlink(path.c_str()) == 0; }

    Result<Existence> exists(const OsPath& path) override {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) return Existence::Present;
        if (errno == ENOENT || errno == ENOTDIR) return Existence::Absent;
        return fail_errno(errno);
    }

    Result<bool> is_directory(const OsPath& path) override {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return fail_errno(errno);
    }

    Result<std::string> read_shared(const OsPath& path) override {
        // A status file is a few bytes; anything past this is not one.
        constexpr std::size_t limit = 1 << 20;
        Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) return fail_errno(errno);
        std::string content;
        char buffer[4096];
        for (;;) {
            ssize_t got = ::read(file.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail_errno(errno);
            }
            if (got == 0) return content;
            content.append(buffer, static_cast<std::size_t>(got));
            if (content.size() > limit) return fail_errno(EFBIG);
        }
    }

    OsPath temp_dir() override {
        const char* configured = std::getenv("TMPDIR");
        return configured && *configured ? OsPath(configured) : OsPath("/tmp");
    }

    std::uint32_t process_id() override { return static_cast<std::uint32_t>(::getpid()); }

    Result<std::unique_ptr<CoreProcess>> start(const OsPath& program, std::span<const std::string> args) override {
        auto pid = spawn(program.c_str(), command_argv(program, args), false, false);
        if (!pid) return std::unexpected(pid.error());
        return std::make_unique<ChildProcess>(*pid);
    }

    Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath& program,
                                                        std::span<const std::string> args) override {
        // polkit asks for the password and runs the program as root; its own failures (no agent,
        // a refusal) come back as pkexec's exit code 126 or 127.
        std::vector<std::string> argv{"pkexec"};
        auto rest = command_argv(program, args);
        argv.insert(argv.end(), rest.begin(), rest.end());
        auto pid = spawn("pkexec", std::move(argv), true, false);
        if (!pid) return std::unexpected(pid.error());
        return std::make_unique<ChildProcess>(*pid);
    }

    Result<void> launch_detached(const OsPath& program) override {
        // A session of its own, so that the application outlives the installer's terminal.
        auto pid = spawn(program.c_str(), {program.native()}, false, true);
        if (!pid) return std::unexpected(pid.error());
        // Nobody waits for the application; a small detached thread reaps it so that it does not
        // linger as a zombie while the installer still runs.
        try {
            std::thread([child = *pid] {
                int status = 0;
                while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // Without the thread the ended application stays a zombie until the installer exits.
        }
        return {};
    }

private:
    Result<void> existing_directory(const OsPath& path) {
        auto isDirectory = is_directory(path);
        if (!isDirectory) return std::unexpected(isDirectory.error());
        if (!*isDirectory) return fail_errno(ENOTDIR);
        return {};
    }
};

}  // namespace

std::shared_ptr<System> make_native_system() {
    return std::make_shared<PosixSystem>();
}

}  // namespace harrow
