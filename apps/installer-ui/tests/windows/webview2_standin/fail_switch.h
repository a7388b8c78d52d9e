// The failure a test asks the stand-in runtime to simulate (HARROW_STANDIN_FAIL).
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string_view>

namespace standin {

struct FailSwitch {
    enum class Kind {
        None,
        Export,            // the creation export returns `code`
        Environment,       // the environment completion gets `code`
        Controller,        // the controller completion gets `code`
        EnvironmentNever,  // the environment completion never comes
        ControllerNever,   // the controller completion never comes
        ProcessFailed,     // ProcessFailed of `processKind`, `times` times, after navigations complete
    };
    Kind kind = Kind::None;
    std::int32_t code = 0;
    std::int32_t processKind = 0;
    int times = 0;
};

// Empty text means no failure.
harrow::Result<FailSwitch> parse_fail_switch(std::string_view text);

}  // namespace standin
