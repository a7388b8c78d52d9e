// One WebSocket connection to Chromium's DevTools endpoint. A reader thread takes messages off the
// socket and posts them to the owner thread, where replies and events are handed out; commands are
// written from the owner thread.
#pragma once

#include "dispatcher.h"
#include "websocket.h"

#include <nlohmann/json.hpp>

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace standin {

using Json = nlohmann::json;

class DevTools : public std::enable_shared_from_this<DevTools> {
public:
    // `result` is null when the command failed; `error` then says why.
    using Reply = std::function<void(const Json* result, const std::string& error)>;
    using EventSink = std::function<void(const std::string& method, const Json& params)>;
    // Delivered to browser-level sinks when the connection ends.
    static constexpr const char* disconnected = "standin.disconnected";

    // Owner thread. `ready` runs later on this thread, with the connection or the reason it failed.
    static std::shared_ptr<DevTools> start(Endpoint browser, std::function<void(harrow::Result<void>)> ready);
    ~DevTools();

    Dispatcher& dispatcher() { return dispatcher_; }
    bool open() const { return open_; }

    // `session` empty = the browser itself.
    void send(const std::string& method, Json params, const std::string& session, Reply reply = {});
    void listen(const std::string& session, EventSink sink) { sessionSinks_[session] = std::move(sink); }
    void forget(const std::string& session) { sessionSinks_.erase(session); }
    int listen_browser(EventSink sink);
    void forget_browser(int id) { browserSinks_.erase(id); }

    DevTools(const DevTools&) = delete;
    DevTools& operator=(const DevTools&) = delete;

private:
    DevTools() = default;
    void read_loop(Endpoint browser, std::function<void(harrow::Result<void>)> ready);
    harrow::Result<void> connect_socket(const Endpoint& endpoint);
    harrow::Result<std::string> read_http(const std::string& request);
    harrow::Result<void> write_frame(Opcode opcode, std::string_view payload);
    void receive(const std::string& text);
    void lost();

    Dispatcher dispatcher_;   // first in, last out: the reader posts to it until it is joined
    std::mutex socketMutex_;  // guards socket_ and writes to it
    SOCKET socket_ = INVALID_SOCKET;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::string pending_;  // bytes read past the handshake, before the first frame is taken apart
    std::uint32_t maskSeed_ = 0x9e3779b9u;

    // Owner thread only.
    bool open_ = false;
    int nextId_ = 1;
    int nextSink_ = 1;
    std::map<int, Reply> replies_;
    std::map<std::string, EventSink> sessionSinks_;
    std::map<int, EventSink> browserSinks_;
};

}  // namespace standin
