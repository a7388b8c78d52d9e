#include "run_log.h"

#include "common/utf.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace standin {

void write_log(const nlohmann::ordered_json& entry) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"HARROW_STANDIN_LOG", path, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) {
        return;
    }
    // Opened per line so that every line is on disk even when the program is killed.
    FILE* file = _wfopen(path, L"ab");
    if (file == nullptr) {
        std::fprintf(stderr, "webview2 stand-in: cannot append to the log %s\n", harrow::wide_to_utf8(path).c_str());
        return;
    }
    const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    std::fclose(file);
}

}  // namespace standin
