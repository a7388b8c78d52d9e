// The web engine's child processes, read from /proc. Libraries: GLib, the C library.
#include "gtk/engine_processes.h"

#include <dirent.h>
#include <unistd.h>

#include <glib.h>

#include <fstream>
#include <string>
#include <thread>

namespace harrow::gtk {

namespace {

// From /proc/<pid>/stat: the command name (in parentheses, may hold spaces) and the state letter.
bool live_engine_process(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return false;
    std::string name = line.substr(open + 1, close - open - 1);
    char state = line[close + 2];
    if (state == 'Z' || state == 'X') return false;
    // The kernel keeps 15 characters of the name: "WebKitWebProces", "WebKitNetworkPr".
    return name.starts_with("WebKit") || name == "bwrap" || name == "xdg-dbus-proxy";
}

bool any_engine_child() {
    std::string tasks = "/proc/" + std::to_string(getpid()) + "/task";
    DIR* listing = opendir(tasks.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* task = readdir(listing)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream children(tasks + "/" + task->d_name + "/children");
        std::string pid;
        while (!found && children >> pid) found = live_engine_process(pid);
        if (found) break;
    }
    closedir(listing);
    return found;
}

}  // namespace

void wait_for_web_engine_processes(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (any_engine_child() && std::chrono::steady_clock::now() < deadline) {
        // WebKit tells its processes to end from the main context: without it running, the network
        // process stays until the program itself has gone.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace harrow::gtk
