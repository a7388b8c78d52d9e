#pragma once

#include <windows.h>

#include <string>

namespace harrow {

// The system's message for a failure code, in the user's display language and without trailing
// white space, followed by the code in hexadecimal: "Access is denied. (0x80070005)".
std::string describe_hresult(HRESULT code);

// The same for a Win32 error code, in the program's usual form: "... (os error 5)".
std::string describe_win32_error(DWORD code);

}  // namespace harrow
