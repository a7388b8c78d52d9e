#pragma once

#include <expected>
#include <string>

namespace harrow {

// An operation that can fail yields its value or the exact message text the program shows.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace harrow
