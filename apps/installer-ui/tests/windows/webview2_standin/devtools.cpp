/*
 * Speaks the DevTools protocol to a running Chromium over a WebSocket. A reader thread finds the
 * socket's address over HTTP, performs the handshake and decodes frames, then posts each message
 * to the dispatcher, where replies are matched to commands by id and events go to the registered
 * sinks. Commands are written directly by the calling thread, so the socket handle and frame
 * writes share a mutex. The maps of replies and sinks have no lock and rely on being used from the
 * dispatcher's thread alone.
 */
#include "devtools.h"

#include <ws2tcpip.h>

#include <cstdio>

namespace standin {

// Returns at once; the outcome reaches `ready` later through the dispatcher. If the object is
// destroyed before a result from the reader is delivered, `ready` is not called.
std::shared_ptr<DevTools> DevTools::start(Endpoint browser, std::function<void(harrow::Result<void>)> ready) {
    std::shared_ptr<DevTools> self(new DevTools());
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0 || !self->dispatcher_.valid()) {
        self->dispatcher_.post([ready] { ready(harrow::fail("Winsock or the message window is unavailable")); });
        return self;
    }
    std::weak_ptr<DevTools> weak = self;
    // The reader gets only the raw pointer: it never outlives the object, whose destructor joins it.
    self->reader_ = std::thread([raw = self.get(), browser, weak, ready = std::move(ready)]() mutable {
        raw->read_loop(std::move(browser), [raw, weak, ready = std::move(ready)](harrow::Result<void> result) {
            raw->dispatcher_.post([weak, ready, result] {
                if (auto alive = weak.lock()) {
                    // Set before `ready` runs, so that `ready` can already send commands.
                    alive->open_ = result.has_value();
                    ready(result);
                }
            });
        });
    });
    return self;
}

DevTools::~DevTools() {
    // Must come before the lock: connect_socket stores a new socket and then checks this flag
    // under the same mutex, so either it sees the flag or the code below finds its socket to
    // close.
    stopping_ = true;
    {
        std::lock_guard lock(socketMutex_);
        if (socket_ != INVALID_SOCKET) {
            // Wakes a reader blocked in recv or connect; without this the join below could wait
            // forever.
            shutdown(socket_, SD_BOTH);
            closesocket(socket_);
            socket_ = INVALID_SOCKET;
        }
    }
    if (reader_.joinable()) {
        // The reader itself must never drop the last reference, since a thread cannot join itself.
        // That is why it holds only raw and weak pointers and locks the weak one inside posted
        // work.
        reader_.join();
        WSACleanup();
    }
}

harrow::Result<void> DevTools::connect_socket(const Endpoint& endpoint) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        return harrow::fail("cannot resolve " + endpoint.host);
    }
    // "localhost" may name ::1 first while Chromium listens on 127.0.0.1: try every address.
    int error = 0;
    for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
        SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == INVALID_SOCKET) {
            error = WSAGetLastError();
            continue;
        }
        {
            std::lock_guard lock(socketMutex_);
            // Closes the socket of a failed attempt, or the HTTP connection when read_loop
            // connects a second time for the WebSocket.
            if (socket_ != INVALID_SOCKET) closesocket(socket_);
            socket_ = s;
            if (stopping_) {
                freeaddrinfo(found);
                return harrow::fail("stopped");
            }
        }
        if (connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) {
            freeaddrinfo(found);
            return {};
        }
        error = WSAGetLastError();
    }
    freeaddrinfo(found);
    return harrow::fail("connecting to " + endpoint.host + ":" + port + " failed: error " + std::to_string(error));
}

// Sends `request` and reads the response until its body is complete; returns the body.
harrow::Result<std::string> DevTools::read_http(const std::string& request) {
    if (::send(socket_, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) {
        return harrow::fail("sending the HTTP request failed");
    }
    std::string received;
    char chunk[4096];
    for (;;) {
        // The head is parsed again after every chunk, and an empty result means it is not complete
        // yet. With a 100-byte head and a content length of 50, the body is returned once 150
        // bytes are in.
        auto head = parse_http_head(received);
        if (!head) return harrow::fail(head.error());
        if (*head && (*head)->contentLength && received.size() >= (*head)->headLength + *(*head)->contentLength) {
            return received.substr((*head)->headLength, *(*head)->contentLength);
        }
        const int got = recv(socket_, chunk, sizeof(chunk), 0);
        if (got <= 0) {
            // Without a content length, the end of the connection marks the end of the body.
            if (*head && !(*head)->contentLength) return received.substr((*head)->headLength);
            return harrow::fail("the connection closed before the HTTP response was complete");
        }
        received.append(chunk, static_cast<std::size_t>(got));
    }
}

// Runs on the reader thread. Each failure up to the end of the handshake is reported through
// `ready` and ends the thread; after that, the end of the connection is reported through lost().
void DevTools::read_loop(Endpoint browser, std::function<void(harrow::Result<void>)> ready) {
    // Chromium names its WebSocket in /json/version.
    if (auto connected = connect_socket(browser); !connected) {
        return ready(harrow::fail(connected.error()));
    }
    auto body = read_http(http_get_request(browser, "/json/version"));
    if (!body) return ready(harrow::fail("/json/version: " + body.error()));
    // With exceptions turned off, malformed JSON gives a discarded value, which is tested next.
    const Json version = Json::parse(*body, nullptr, false);
    if (version.is_discarded() || !version.contains("webSocketDebuggerUrl") ||
        !version["webSocketDebuggerUrl"].is_string()) {
        return ready(harrow::fail("/json/version has no webSocketDebuggerUrl"));
    }
    auto endpoint = parse_ws_url(version["webSocketDebuggerUrl"].get<std::string>());
    if (!endpoint) return ready(harrow::fail(endpoint.error()));
    if (auto connected = connect_socket(*endpoint); !connected) {
        return ready(harrow::fail(connected.error()));
    }
    const std::string handshake = websocket_handshake_request(*endpoint, "aGFycm93LXN0YW5kLWluIQ==");
    if (::send(socket_, handshake.data(), static_cast<int>(handshake.size()), 0) !=
        static_cast<int>(handshake.size())) {
        return ready(harrow::fail("sending the WebSocket handshake failed"));
    }
    std::string received;
    char chunk[16384];
    for (;;) {
        auto head = parse_http_head(received);
        if (!head) return ready(harrow::fail(head.error()));
        if (*head) {
            if ((*head)->status != 101) {
                return ready(harrow::fail("WebSocket handshake answered " + std::to_string((*head)->status)));
            }
            // Bytes after the head may already be WebSocket frames, so they stay in the buffer and
            // are fed to the frame reader below.
            received.erase(0, (*head)->headLength);
            break;
        }
        const int got = recv(socket_, chunk, sizeof(chunk), 0);
        if (got <= 0) return ready(harrow::fail("the connection closed during the WebSocket handshake"));
        received.append(chunk, static_cast<std::size_t>(got));
    }
    // Posted before any frame is decoded, so the success notice is queued ahead of the first
    // message.
    ready({});

    FrameReader reader;
    reader.feed(received);
    // Needs the object to be owned by a shared_ptr, which start() sets up before it launches the
    // thread.
    std::weak_ptr<DevTools> weak = weak_from_this();
    for (;;) {
        auto item = reader.next();
        if (!item) {
            std::fprintf(stderr, "webview2 stand-in: DevTools connection: %s\n", item.error().c_str());
            break;
        }
        // No complete frame is buffered, so more bytes are read; one chunk may hold several frames
        // or only part of one.
        if (!*item) {
            const int got = recv(socket_, chunk, sizeof(chunk), 0);
            if (got <= 0) break;
            reader.feed(std::string_view(chunk, static_cast<std::size_t>(got)));
            continue;
        }
        Incoming& incoming = **item;
        // Messages cross to the dispatcher, while pings and closes are answered right here on the
        // reader thread. A close is answered with at most the first two payload bytes, the status
        // code, leaving out any reason text.
        if (incoming.kind == Incoming::Kind::Message) {
            dispatcher_.post([weak, text = std::move(incoming.payload)] {
                if (auto alive = weak.lock()) alive->receive(text);
            });
        } else if (incoming.kind == Incoming::Kind::Ping) {
            (void)write_frame(Opcode::Pong, incoming.payload);
        } else if (incoming.kind == Incoming::Kind::Close) {
            (void)write_frame(Opcode::Close, incoming.payload.substr(0, 2));
            break;
        }
    }
    // During destruction no notice is posted, as nobody is left to receive it.
    if (!stopping_) {
        dispatcher_.post([weak] {
            if (auto alive = weak.lock()) alive->lost();
        });
    }
}

harrow::Result<void> DevTools::write_frame(Opcode opcode, std::string_view payload) {
    // Held for the whole frame, because the reader's pongs and the callers' commands would
    // otherwise mix their bytes on the wire. It also guards the mask seed.
    std::lock_guard lock(socketMutex_);
    // A test client needs no unpredictable mask, only a changing one.
    maskSeed_ = maskSeed_ * 1664525u + 1013904223u;
    const std::array<std::uint8_t, 4> mask{
        static_cast<std::uint8_t>(maskSeed_ >> 24), static_cast<std::uint8_t>(maskSeed_ >> 16),
        static_cast<std::uint8_t>(maskSeed_ >> 8), static_cast<std::uint8_t>(maskSeed_)};
    const std::string frame = encode_frame(opcode, payload, mask);
    std::size_t sent = 0;
    // One send call may take only part of the frame, so the loop goes on from the first unsent
    // byte.
    while (sent < frame.size()) {
        const int n = ::send(socket_, frame.data() + sent, static_cast<int>(frame.size() - sent), 0);
        if (n <= 0) return harrow::fail("writing to the DevTools connection failed");
        sent += static_cast<std::size_t>(n);
    }
    return {};
}

// An empty session addresses the browser itself. A failed write reaches the caller only through
// `reply`, as a null result with the error text; without a reply it is dropped.
void DevTools::send(const std::string& method, Json params, const std::string& session, Reply reply) {
    const int id = nextId_++;
    Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    // Invalid UTF-8 in the parameters is replaced, where the default handler would throw.
    auto written = open_ ? write_frame(Opcode::Text, message.dump(-1, ' ', false, Json::error_handler_t::replace))
                         : harrow::Result<void>(harrow::fail("the browser connection is closed"));
    if (!written) {
        if (reply) {
            // Still never inside the caller's call.
            dispatcher_.post([reply, error = written.error()] { reply(nullptr, error); });
        }
        return;
    }
    // Storing the reply after the write is early enough: the answer is handled by posted work,
    // which cannot run until this call has returned to the dispatcher's thread.
    if (reply) replies_[id] = std::move(reply);
}

// Sinks added here get events that carry no session id, and also the disconnect notice from
// lost().
int DevTools::listen_browser(EventSink sink) {
    const int id = nextSink_++;
    browserSinks_[id] = std::move(sink);
    return id;
}

void DevTools::receive(const std::string& text) {
    const Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    // Keep this object alive while a reply or event releases the last COM object that owns it.
    auto keep = shared_from_this();
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        auto found = replies_.find(id->get<int>());
        if (found == replies_.end()) return;
        // Taken out of the map before it is called, as the reply may send further commands and so
        // change the map.
        Reply reply = std::move(found->second);
        replies_.erase(found);
        if (auto error = message.find("error"); error != message.end()) {
            reply(nullptr, error->value("message", std::string("error")));
        } else {
            static const Json empty = Json::object();
            auto result = message.find("result");
            // A success without a result yields an empty object, so a null pointer always means
            // failure.
            reply(result != message.end() ? &*result : &empty, {});
        }
        return;
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return;
    static const Json no_params = Json::object();
    auto params = message.find("params");
    const Json& arguments = params != message.end() ? *params : no_params;
    // An event with a session id goes only to that session's sink and is dropped if there is none;
    // browser sinks do not see it.
    if (auto session = message.find("sessionId"); session != message.end() && session->is_string()) {
        auto sink = sessionSinks_.find(session->get<std::string>());
        if (sink != sessionSinks_.end()) {
            // Called through a copy, because the handler may remove or replace its own map entry
            // while it runs.
            EventSink copy = sink->second;
            copy(method->get<std::string>(), arguments);
        }
        return;
    }
    // Iterating over a copy lets a sink add or remove listeners; one removed midway still gets
    // this event.
    auto sinks = browserSinks_;
    for (auto& [id, sink] : sinks) {
        sink(method->get<std::string>(), arguments);
    }
}

void DevTools::lost() {
    if (!open_) return;
    // Cleared before the callbacks, so a command sent from one of them fails at once instead of
    // waiting for an answer, and a second lost() does nothing.
    open_ = false;
    auto keep = shared_from_this();
    // Commands still waiting will never be answered.
    auto replies = std::move(replies_);
    replies_.clear();
    // Waiting replies fail first, and only then do the browser sinks hear of the disconnect.
    for (auto& [id, reply] : replies) reply(nullptr, "the browser connection was lost");
    auto sinks = browserSinks_;
    for (auto& [id, sink] : sinks) sink(disconnected, Json::object());
}

}  // namespace standin
