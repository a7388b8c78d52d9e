#pragma once

#include <cstdlib>
#include <string>

namespace harrow::testing {

// Sets an environment variable for the test process and the cores it starts; removes it again
// when the guard goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) { set(name, value.c_str()); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { set(name_, nullptr); }

private:
    static void set(const char* name, const char* value) {
#ifdef _WIN32
        _putenv_s(name, value ? value : "");
#else
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
#endif
    }
    const char* name_;
};

}  // namespace harrow::testing
