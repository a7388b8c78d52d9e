#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/utf.h"
#include "engine/system.h"
#include "host/shell.h"

namespace harrow::test {

// One log shared by the fake shell and the fake system, so a test can see what happened in which
// order (a script reaching the page before the core was started, for example).
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        added_.notify_all();
    }
    // For entries a worker adds on its own thread at a moment of its choosing; false if `entry`
    // has not appeared within `limit`.
    bool wait_for(const std::string& entry, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return added_.wait_for(lock, limit, [&] { return std::ranges::find(entries_, entry) != entries_.end(); });
    }
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> entries_;
};

class FakeProcess final : public CoreProcess {
public:
    explicit FakeProcess(std::int32_t code) : code_(code) {}
    Result<std::optional<std::int32_t>> exit_code() override { return code_; }

private:
    std::int32_t code_;
};

// A file system that always agrees and a core that ends at once with the configured code.
class FakeSystem final : public System {
public:
    explicit FakeSystem(Journal& journal) : journal_(journal) {}
    std::set<std::string> directories;  // UTF-8 texts that exist as directories
    std::set<std::string> files;        // and as files
    std::int32_t core_exit_code = 0;
    std::optional<std::string> launch_error;

    Result<void> create_directories(const OsPath&) override { return {}; }
    Result<void> write_file(const OsPath&, std::string_view, CreateMode) override { return {}; }
    bool remove_file(const OsPath&) override { return true; }
    Result<Existence> exists(const OsPath& path) override {
        auto text = path_to_utf8(path);
        return directories.count(text) || files.count(text) ? Existence::Present : Existence::Absent;
    }
    Result<bool> is_directory(const OsPath& path) override { return directories.count(path_to_utf8(path)) > 0; }
    Result<std::string> read_shared(const OsPath&) override { return fail("missing (os error 2)"); }
    OsPath temp_dir() override { return utf8_to_path("tmp"); }
    std::uint32_t process_id() override { return 77; }
    Result<std::unique_ptr<CoreProcess>> start(const OsPath& program, std::span<const std::string>) override {
        journal_.add("start " + path_to_utf8(program));
        return std::make_unique<FakeProcess>(core_exit_code);
    }
    Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath& program,
                                                        std::span<const std::string> args) override {
        return start(program, args);
    }
    Result<void> launch_detached(const OsPath& program) override {
        journal_.add("launch " + path_to_utf8(program));
        if (launch_error) return fail(*launch_error);
        return {};
    }

private:
    Journal& journal_;
};

// Collects what workers post, so that a test can hand it to dispatch_event as the loop would.
class QueueSender final : public EventSender {
public:
    bool post(AppEvent event) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
        ready_.notify_all();
        return true;
    }
    // Waits until a RunFinished has arrived and returns everything posted so far.
    std::vector<AppEvent> until_finished() {
        std::unique_lock lock(mutex_);
        auto finished = [&] {
            for (const auto& e : queue_)
                if (std::holds_alternative<app_event::RunFinished>(e)) return true;
            return false;
        };
        ready_.wait_for(lock, std::chrono::seconds(20), finished);
        std::vector<AppEvent> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<AppEvent> queue_;
};

class RecordingShell final : public Shell {
public:
    explicit RecordingShell(Journal& journal) : journal_(journal), sender_(std::make_shared<QueueSender>()) {}
    std::optional<std::string> picked;  // what the picker answers; nothing is a cancel
    std::optional<OsPath> picker_start;
    std::string picker_title;
    std::optional<int> exit_code;

    void minimize() override { journal_.add("minimize"); }
    void begin_drag() override { journal_.add("drag"); }
    std::optional<std::string> pick_folder(std::string_view title, const std::optional<OsPath>& start) override {
        picker_title = title;
        picker_start = start;
        return picked;
    }
    void evaluate_script(std::string_view script) override { journal_.add("script " + std::string(script)); }
    void release_web_view() override { journal_.add("release"); }
    void exit_loop(int code) override {
        journal_.add("exit " + std::to_string(code));
        exit_code = code;
    }
    std::shared_ptr<EventSender> sender() override { return sender_; }
    QueueSender& queue() { return *sender_; }

private:
    Journal& journal_;
    std::shared_ptr<QueueSender> sender_;
};

}  // namespace harrow::test
