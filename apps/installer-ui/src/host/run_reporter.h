#pragma once

#include <memory>

#include "engine/run_outcome.h"
#include "host/shell.h"

namespace harrow {

// Hands a worker's reports to the loop as AppEvents; a loop that has ended drops them.
class RunReporter final : public RunSink {
public:
    explicit RunReporter(std::shared_ptr<EventSender> sender) : sender_(std::move(sender)) {}
    void progress(std::uint8_t value) override { (void)sender_->post(app_event::Progress{value}); }
    void finished(RunOutcome outcome) override { (void)sender_->post(app_event::RunFinished{std::move(outcome)}); }

private:
    std::shared_ptr<EventSender> sender_;
};

}  // namespace harrow
