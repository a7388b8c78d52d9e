// The GNU C++ runtime's default terminate handler prints the demangled type of an escaping
// exception; its demangler alone is a tenth of the executable. The program shows nothing and
// keeps no log after start-up, so ending at once does the same job for the user.
#if defined(__GNUC__) && !defined(__clang__)
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif
