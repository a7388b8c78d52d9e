// The byte-level side of a small WebSocket client (RFC 6455) and the HTTP it starts with: building the
// handshake, reading the server's answer, masking frames out and taking frames apart on the way in.
// No sockets here, so all of it runs in unit tests.
#pragma once

#include "common/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    std::string path;  // begins with '/'
};

// "ws://host:port/path" (the DevTools webSocketDebuggerUrl); other schemes are refused.
harrow::Result<Endpoint> parse_ws_url(std::string_view url);
// "host:port", as HARROW_STANDIN_CDP gives it.
harrow::Result<Endpoint> parse_host_port(std::string_view text);

std::string http_get_request(const Endpoint& endpoint, std::string_view path);
std::string websocket_handshake_request(const Endpoint& endpoint, std::string_view key);

// A complete HTTP response head, found at the start of `received`.
struct HttpHead {
    int status = 0;
    std::size_t headLength = 0;  // bytes up to and including the empty line
    std::optional<std::size_t> contentLength;
};
// Nothing yet when the head is still incomplete; an error when it can never be a valid head.
harrow::Result<std::optional<HttpHead>> parse_http_head(std::string_view received);

enum class Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// One client frame: FIN set, masked with `mask`, as every client-to-server frame must be.
std::string encode_frame(Opcode opcode, std::string_view payload, std::array<std::uint8_t, 4> mask);

// What the server said, one complete item at a time.
struct Incoming {
    enum class Kind { Message, Ping, Pong, Close };
    Kind kind = Kind::Message;
    std::string payload;  // the whole message for Message (continuations joined)
};

// Takes server frames apart as bytes arrive in any slicing, joining fragmented text messages.
class FrameReader {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next complete item, nothing while more bytes are needed, or a protocol error.
    harrow::Result<std::optional<Incoming>> next();

private:
    std::string buffer_;
    std::string message_;  // text gathered from a fragmented message
    bool inMessage_ = false;
};

}  // namespace standin
