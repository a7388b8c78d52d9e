// How quickly a status-file write reaches the progress sink, and how much CPU the polling loop
// uses while a core runs. Both go through the real system implementation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "engine/browse_start.h"
#include "engine/core_arguments.h"
#include "engine/core_run.h"
#include "engine/system.h"

namespace harrow {
namespace {

using Clock = std::chrono::steady_clock;

// A core that runs until told to stop.
class HeldProcess final : public CoreProcess {
public:
    Result<std::optional<std::int32_t>> exit_code() override {
        if (stop.load()) return std::optional<std::int32_t>{0};
        return std::optional<std::int32_t>{};
    }
    std::atomic<bool> stop{false};
};

void BM_ProgressLatency(benchmark::State& state) {
    auto system = make_native_system();
    OsPath status = system->temp_dir() / ("harrow-bench-" + std::to_string(system->process_id()) + ".status");
    system->remove_file(status);
    HeldProcess process;
    std::mutex mutex;
    std::condition_variable seen;
    int lastSeen = -1;
    Clock::time_point seenAt;
    std::thread poller([&] {
        wait_for_core(*system, process, status, [&](std::uint8_t value) {
            std::lock_guard lock(mutex);
            lastSeen = value;
            seenAt = Clock::now();
            seen.notify_all();
        });
    });

    std::vector<double> latencies;
    int value = 1;
    // Writes land at random points of the poll cycle, as a core's would; a write right after a
    // poll would always wait the whole interval.
    std::minstd_rand random(12345);
    std::uniform_int_distribution<int> offset(0, static_cast<int>(status_poll_interval.count()) - 1);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(offset(random)));
        Clock::time_point written = Clock::now();
        (void)system->write_file(status, std::to_string(value), CreateMode::Truncate);
        std::unique_lock lock(mutex);
        seen.wait(lock, [&] { return lastSeen == value; });
        double seconds = std::chrono::duration<double>(seenAt - written).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000);
        value = value % 98 + 1;  // every write differs from the one before
    }
    process.stop = true;
    poller.join();
    system->remove_file(status);

    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
}
BENCHMARK(BM_ProgressLatency)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// CPU time of this process (the demo core's own time not included) against wall time while
// wait_for_core follows a demo core that runs for about three seconds.
void BM_WorkerCpuWhileCoreRuns(benchmark::State& state) {
    auto system = make_native_system();
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("harrow-bench-" + std::to_string(system->process_id()));
    OsPath status((root / "core.status").native());
    std::string steps;
    for (int i = 1; i <= 20; ++i) {
        if (i > 1) steps += ',';
        steps += std::to_string(i * 4);
    }
#ifdef _WIN32
    _putenv_s("HARROW_DEMO_STEPS", steps.c_str());
#else
    setenv("HARROW_DEMO_STEPS", steps.c_str(), 1);
#endif
    double ratio = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        auto args = build_install_arguments({path_to_utf8(OsPath((root / "app").native())),
                                             path_to_utf8(OsPath((root / "data").native())), true, false},
                                            path_to_utf8(status));
        std::clock_t cpuStart = std::clock();
        Clock::time_point wallStart = Clock::now();
        auto process = system->start(HARROW_DEMO_CORE, args);
        if (!process) {
            state.SkipWithError(process.error().c_str());
            break;
        }
        auto outcome = wait_for_core(*system, **process, status, nullptr);
        double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        ratio = cpu / wall;
        benchmark::DoNotOptimize(outcome);
    }
    std::filesystem::remove_all(root);
    state.counters["cpu_per_wall_percent"] = ratio * 100;
}
BENCHMARK(BM_WorkerCpuWhileCoreRuns)->Iterations(3)->Unit(benchmark::kMillisecond);

// The folder picker's starting folder and the elevation probe walk up from the typed text to the
// nearest existing directory. A pasted text of many thousand components ("a/a/a/...") must not
// freeze the window: the walk has to stay linear in the text's length.
void BM_NearestExistingDirectoryDeep(benchmark::State& state) {
    auto system = make_native_system();
    std::string text = path_to_utf8(system->temp_dir());
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "/a";
    for (auto _ : state) {
        auto found = nearest_existing_directory(*system, text);
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NearestExistingDirectoryDeep)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace harrow

BENCHMARK_MAIN();
