/*
 * Answers Windows whenever shared path code asks which path syntax applies.
 */
#include "common/path_rules.h"

namespace harrow {

PathStyle native_path_style() {
    return PathStyle::Windows;
}

}  // namespace harrow
