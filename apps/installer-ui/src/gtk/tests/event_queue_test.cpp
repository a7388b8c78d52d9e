/*
 * Checks the event queue against a real GLib main context, with events posted from the test's own
 * thread, from workers and from inside the handler. Each test gives the queue a handler that
 * records text tags in a local vector, then turns the default context by hand until the expected
 * tags arrive. The recorded order is the evidence: it shows what was delivered, when, and whether
 * one delivery ran inside another.
 */
#include "gtk/event_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace harrow::gtk {
namespace {

// The tag travels in the event's text field; the browse target is the same for all events and is
// not checked.
AppEvent tagged(std::string tag) {
    return app_event::Browse{BrowseTarget::Install, std::move(tag)};
}

std::string tag_of(const AppEvent& event) {
    const auto* browse = std::get_if<app_event::Browse>(&event);
    return browse != nullptr ? browse->current : "?";
}

// Turns the default main context until the condition holds or two seconds have passed.
template <class Condition>
bool spin_until(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // FALSE keeps the turn from blocking; with no source ready, a blocking turn could sleep
        // past the deadline.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
    return true;
}

// For showing that something does not happen: there is no condition to wait for, so it makes a
// fixed 20 non-blocking turns.
void spin_briefly() {
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(EventQueue, DeliversEventsFromManyThreadsInEachSendersOrder) {
    auto queue = std::make_shared<EventQueue>();
    std::vector<std::string> seen;
    queue->start([&](AppEvent event) { seen.push_back(tag_of(event)); });

    constexpr int senders = 4;
    constexpr int per_sender = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back([queue, t] {
            for (int i = 0; i < per_sender; ++i)
                EXPECT_TRUE(queue->post(tagged(std::to_string(t) + ":" + std::to_string(i))));
        });
    }
    ASSERT_TRUE(spin_until([&] { return seen.size() == senders * per_sender; }));
    for (auto& thread : threads) thread.join();

    // Senders may interleave freely, but each one's numbers must rise without gaps: "2:17" passes
    // only if next[2] is 17, and then makes it 18.
    std::vector<int> next(senders, 0);
    for (const auto& tag : seen) {
        int t = std::stoi(tag.substr(0, tag.find(':')));
        int i = std::stoi(tag.substr(tag.find(':') + 1));
        EXPECT_EQ(i, next[t]) << tag;
        next[t] = i + 1;
    }
    queue->stop();
}

TEST(EventQueue, NeverDeliversInsideThePostingCallAndKeepsEarlyEventsForStart) {
    auto queue = std::make_shared<EventQueue>();
    std::vector<std::string> seen;
    // Posted before the loop runs (a page message during start-up): held until start.
    ASSERT_TRUE(queue->post(tagged("early")));
    // Turns the context while no handler is set, so an event dropped at this stage would be
    // missing later.
    spin_briefly();
    queue->start([&](AppEvent event) {
        seen.push_back(tag_of(event));
        if (tag_of(event) == "early") {
            ASSERT_TRUE(queue->post(tagged("from handler")));
            EXPECT_EQ(seen.size(), 1u);  // queued, not run re-entrantly
        }
    });
    ASSERT_TRUE(spin_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"early", "from handler"}));
    queue->stop();
}

TEST(EventQueue, StopEndsDeliveryAfterTheCurrentEventAndRefusesLaterPosts) {
    auto queue = std::make_shared<EventQueue>();
    std::vector<std::string> seen;
    queue->start([&](AppEvent event) {
        seen.push_back(tag_of(event));
        if (tag_of(event) == "close") queue->stop();
    });
    // All three are queued before the context turns again, so "late progress" is already waiting
    // when "close" stops the queue.
    for (const char* tag : {"a", "close", "late progress"}) ASSERT_TRUE(queue->post(tagged(tag)));
    ASSERT_TRUE(spin_until([&] { return seen.size() >= 2; }));
    spin_briefly();
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "close"}));
    EXPECT_FALSE(queue->post(tagged("after the end")));
}

TEST(EventQueue, NestedLoopInsideTheHandlerHoldsNewEventsUntilTheHandlerReturns) {
    // The folder picker runs a nested loop inside the handler of a browse command; a worker's
    // report that arrives meanwhile must wait for the browse to finish.
    auto queue = std::make_shared<EventQueue>();
    std::vector<std::string> seen;
    queue->start([&](AppEvent event) {
        std::string tag = tag_of(event);
        seen.push_back(tag + " begin");
        if (tag == "browse") {
            std::thread worker([queue] { EXPECT_TRUE(queue->post(tagged("progress"))); });
            // Joining first guarantees that "progress" is queued before the nested turns begin.
            worker.join();
            spin_briefly();  // the "modal dialog"
        }
        seen.push_back(tag + " end");
    });
    ASSERT_TRUE(queue->post(tagged("browse")));
    ASSERT_TRUE(spin_until([&] { return seen.size() == 4; }));
    // Re-entrant delivery would put both progress entries between "browse begin" and "browse end".
    EXPECT_EQ(seen, (std::vector<std::string>{"browse begin", "browse end", "progress begin", "progress end"}));
    queue->stop();
}

}  // namespace
}  // namespace harrow::gtk
