/*
 * Times both directions of the page's messages: decoding an install command, and turning a
 * progress event into the script that carries it.
 */
#include <benchmark/benchmark.h>

#include "messages/command_decoder.h"
#include "messages/event_writer.h"
#include "messages/page_scripts.h"

namespace {

void decode_install(benchmark::State& state) {
    const std::string text =
        R"({"command":"install","installDir":"C:\\Program Files\\Harrow Launcher","resourceDir":"D:\\HarrowData",)"
        R"("desktopShortcut":true,"launchAfter":true})";
    // The text is built outside the loop, so only the decoding is timed.
    for (auto _ : state) benchmark::DoNotOptimize(harrow::decode_command(text));
}
BENCHMARK(decode_install);

void write_progress(benchmark::State& state) {
    for (auto _ : state) {
        auto script = harrow::bridge_script(harrow::event_json(harrow::host_event::Progress{42}));
        benchmark::DoNotOptimize(script);
    }
}
BENCHMARK(write_progress);

}  // namespace
