/*
 * Builds the bytes a WebSocket client sends and takes apart the bytes it gets back, doing no I/O
 * itself. An address is parsed into an Endpoint, the Endpoint goes into the request text, and the
 * answer goes through parse_http_head, whose headLength tells the caller where the bytes after the
 * head begin. From then on encode_frame makes outgoing frames, while FrameReader keeps unread
 * bytes and a half-joined message between calls. Malformed input is a failed Result, but a head or
 * frame that is merely short is an empty optional, so the caller can tell giving up from reading
 * more.
 */
#include "websocket.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace standin {
namespace {

// The whole text must be decimal digits: from_chars skips no spaces, and stop has to reach the
// end, so "92x" is refused. Parsing into a wider type lets 70000 be seen and refused instead of
// wrapping to 4464.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool equal_no_case(std::string_view a, std::string_view b) {
    // The casts matter because std::tolower is undefined for negative values, which a plain char
    // can hold for bytes above 0x7F.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Frames bigger than this are refused: DevTools answers here are small, and a corrupt length must not
// make the reader wait for gigabytes.
constexpr std::uint64_t max_frame = 64ull * 1024 * 1024;

}  // namespace

harrow::Result<Endpoint> parse_host_port(std::string_view text) {
    // Splitting at the last colon keeps a bracketed IPv6 host whole: "[::1]:9222" gives "[::1]"
    // and 9222.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return harrow::fail("'" + std::string(text) + "' is not host:port");
    }
    auto port = parse_port(text.substr(colon + 1));
    if (!port) {
        return harrow::fail("'" + std::string(text) + "' has no valid port");
    }
    return Endpoint{std::string(text.substr(0, colon)), *port, "/"};
}

harrow::Result<Endpoint> parse_ws_url(std::string_view url) {
    constexpr std::string_view scheme = "ws://";
    if (!url.starts_with(scheme)) {
        return harrow::fail("'" + std::string(url) + "' is not a ws:// URL");
    }
    std::string_view rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    // Without a slash, the count is npos and substr takes all that is left.
    const std::string_view authority = rest.substr(0, slash);
    auto endpoint = parse_host_port(authority);
    if (!endpoint) {
        return endpoint;
    }
    endpoint->path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    return endpoint;
}

std::string http_get_request(const Endpoint& endpoint, std::string_view path) {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + endpoint.host + ":" + std::to_string(endpoint.port) +
           "\r\nConnection: close\r\n\r\n";
}

std::string websocket_handshake_request(const Endpoint& endpoint, std::string_view key) {
    return "GET " + endpoint.path + " HTTP/1.1\r\nHost: " + endpoint.host + ":" + std::to_string(endpoint.port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(key) +
           "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

harrow::Result<std::optional<HttpHead>> parse_http_head(std::string_view received) {
    const auto end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // The limit applies only while the empty line has not arrived, so a peer that never ends
        // its head cannot make the caller collect bytes forever.
        if (received.size() > 64 * 1024) {
            return harrow::fail("HTTP response head longer than 64 KiB");
        }
        return std::nullopt;
    }
    HttpHead head;
    head.headLength = end + 4;
    std::string_view lines = received.substr(0, end);
    const auto first_end = lines.find("\r\n");
    const std::string_view status_line = lines.substr(0, first_end);
    // "HTTP/1.1 101 Switching Protocols"
    if (!status_line.starts_with("HTTP/1.") || status_line.size() < 12 || status_line[8] != ' ') {
        return harrow::fail("not an HTTP response: '" + std::string(status_line) + "'");
    }
    // The length check above guarantees that positions 9 to 11 exist.
    const std::string_view code = status_line.substr(9, 3);
    auto [stop, error] = std::from_chars(code.data(), code.data() + code.size(), head.status, 10);
    if (error != std::errc() || stop != code.data() + code.size()) {
        return harrow::fail("bad HTTP status line: '" + std::string(status_line) + "'");
    }
    // The cut at `end` removed the last line's CRLF, so a missing CRLF here marks the final line,
    // not an error.
    lines = first_end == std::string_view::npos ? std::string_view() : lines.substr(first_end + 2);
    while (!lines.empty()) {
        const auto line_end = lines.find("\r\n");
        const std::string_view line = lines.substr(0, line_end);
        lines = line_end == std::string_view::npos ? std::string_view() : lines.substr(line_end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return harrow::fail("bad HTTP header line: '" + std::string(line) + "'");
        }
        // Other headers only need a colon; their values are dropped.
        if (equal_no_case(trim(line.substr(0, colon)), "content-length")) {
            const std::string_view value = trim(line.substr(colon + 1));
            std::size_t length = 0;
            auto [vstop, verror] = std::from_chars(value.data(), value.data() + value.size(), length, 10);
            if (value.empty() || verror != std::errc() || vstop != value.data() + value.size()) {
                return harrow::fail("bad Content-Length: '" + std::string(value) + "'");
            }
            head.contentLength = length;
        }
    }
    return head;
}

std::string encode_frame(Opcode opcode, std::string_view payload, std::array<std::uint8_t, 4> mask) {
    std::string frame;
    // 14 is the largest header: 2 fixed bytes, 8 of extended length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
    const std::uint64_t size = payload.size();
    if (size < 126) {
        frame.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xFFFF) {
        // 126 announces a 16-bit big-endian length: a payload of 300 bytes is written as 126,
        // 0x01, 0x2C.
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(size >> 8));
        frame.push_back(static_cast<char>(size & 0xFF));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>((size >> shift) & 0xFF));
        }
    }
    for (auto byte : mask) {
        frame.push_back(static_cast<char>(byte));
    }
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame.push_back(static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]));
    }
    return frame;
}

// Each turn removes one whole frame from buffer_. Until that frame is complete nothing is removed,
// so the header is simply parsed again after the next feed. A fragment without FIN adds to
// message_ and loops on to the next frame, so one call may consume several frames.
harrow::Result<std::optional<Incoming>> FrameReader::next() {
    for (;;) {
        if (buffer_.size() < 2) {
            return std::nullopt;
        }
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(buffer_[i]); };
        const bool fin = (byte(0) & 0x80) != 0;
        if ((byte(0) & 0x70) != 0) {
            return harrow::fail("WebSocket frame with reserved bits set");
        }
        const auto opcode = static_cast<Opcode>(byte(0) & 0x0F);
        if ((byte(1) & 0x80) != 0) {
            return harrow::fail("masked WebSocket frame from the server");
        }
        std::uint64_t size = byte(1) & 0x7F;
        std::size_t header = 2;
        if (size == 126) {
            if (buffer_.size() < 4) return std::nullopt;
            size = (std::uint64_t{byte(2)} << 8) | byte(3);
            header = 4;
        } else if (size == 127) {
            if (buffer_.size() < 10) return std::nullopt;
            size = 0;
            for (std::size_t i = 2; i < 10; ++i) {
                size = (size << 8) | byte(i);
            }
            header = 10;
        }
        // Checked before the addition below, so a huge 64-bit length cannot overflow header +
        // size, and the later casts to size_t lose nothing.
        if (size > max_frame) {
            return harrow::fail("WebSocket frame of " + std::to_string(size) + " bytes");
        }
        if (buffer_.size() < header + size) {
            return std::nullopt;
        }
        std::string payload = buffer_.substr(header, static_cast<std::size_t>(size));
        buffer_.erase(0, header + static_cast<std::size_t>(size));

        const bool control = (static_cast<std::uint8_t>(opcode) & 0x08) != 0;
        // Control frames are answered before the message state is touched, since they may arrive
        // between fragments: Text without FIN, Ping, Continuation with FIN yields the Ping first
        // and then the joined message.
        if (control) {
            if (!fin || size > 125) {
                return harrow::fail("fragmented or oversized WebSocket control frame");
            }
            switch (opcode) {
                case Opcode::Ping: return Incoming{Incoming::Kind::Ping, std::move(payload)};
                case Opcode::Pong: return Incoming{Incoming::Kind::Pong, std::move(payload)};
                case Opcode::Close: return Incoming{Incoming::Kind::Close, std::move(payload)};
                default: return harrow::fail("unknown WebSocket control opcode");
            }
        }
        if (opcode == Opcode::Continuation) {
            if (!inMessage_) {
                return harrow::fail("WebSocket continuation frame without a message");
            }
            message_ += payload;
        } else if (opcode == Opcode::Text) {
            if (inMessage_) {
                return harrow::fail("WebSocket text frame inside an unfinished message");
            }
            message_ = std::move(payload);
            inMessage_ = true;
        } else {
            return harrow::fail("unexpected WebSocket opcode " + std::to_string(static_cast<int>(opcode)));
        }
        // The limit on single frames does not bound their sum, so the joined text is measured
        // after every fragment.
        if (message_.size() > max_frame) {
            return harrow::fail("WebSocket message over 64 MiB");
        }
        if (fin) {
            inMessage_ = false;
            // The exchange leaves message_ empty for the next message.
            return Incoming{Incoming::Kind::Message, std::exchange(message_, {})};
        }
    }
}

}  // namespace standin
