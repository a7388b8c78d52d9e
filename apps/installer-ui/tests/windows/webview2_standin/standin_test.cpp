// The parts of the WebView2 stand-in that can break without anything crashing: the failure switch,
// WebSocket framing and handshake parsing, the data: URI, and the vtable layout of its own declarations.
#include <gtest/gtest.h>

#include "abi.h"
#include "com.h"
#include "data_uri.h"
#include "dispatcher.h"
#include "fail_switch.h"
#include "ids.h"
#include "websocket.h"

#include <cstring>
#include <thread>
#include <vector>

namespace standin {
namespace {

using Kind = FailSwitch::Kind;

// Each row is one text with the parse expected of it, and the refused rows sit close to accepted
// ones. The code needs its 0x prefix, in either case, and at most eight hex digits, so 0x80070005
// passes while 0x800700050 does not. A sign, a stray letter or a trailing space is refused too.
// process-failed takes exactly two numbers: the first may be 0, the second has to be at least 1.
TEST(FailSwitch, ReadsEveryFormAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        Kind kind;
        std::uint32_t code;
        // The two numbers after process-failed, here 1 and 3 for process-failed:1:3. The other
        // rows hold zeros, which also checks that the parser leaves these fields at zero for kinds
        // that do not use them.
        int processKind;
        int times;
    };
    const Case cases[] = {
        {"", true, Kind::None, 0, 0, 0},
        {"export:0x80070005", true, Kind::Export, 0x80070005, 0, 0},
        {"environment:0x80004005", true, Kind::Environment, 0x80004005, 0, 0},
        {"controller:0X80004004", true, Kind::Controller, 0x80004004, 0, 0},
        {"controller:0x1", true, Kind::Controller, 1, 0, 0},
        {"environment-never", true, Kind::EnvironmentNever, 0, 0, 0},
        {"controller-never", true, Kind::ControllerNever, 0, 0, 0},
        {"process-failed:1:3", true, Kind::ProcessFailed, 0, 1, 3},
        {"process-failed:0:1", true, Kind::ProcessFailed, 0, 0, 1},
        {"export", false, Kind::None, 0, 0, 0},
        {"export:80070005", false, Kind::None, 0, 0, 0},
        {"export:0x", false, Kind::None, 0, 0, 0},
        {"export:0x800700050", false, Kind::None, 0, 0, 0},
        {"export:0x8007000G", false, Kind::None, 0, 0, 0},
        {"export:0x-1", false, Kind::None, 0, 0, 0},
        {"process-failed:1", false, Kind::None, 0, 0, 0},
        {"process-failed:1:0", false, Kind::None, 0, 0, 0},
        {"process-failed:-1:2", false, Kind::None, 0, 0, 0},
        {"process-failed:1:2:3", false, Kind::None, 0, 0, 0},
        {"process-failed::2", false, Kind::None, 0, 0, 0},
        {"browser:0x80004005", false, Kind::None, 0, 0, 0},
        {"environment-never ", false, Kind::None, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_fail_switch(c.text);
        // This has to be an ASSERT: the lines below read either the error or the value, and
        // reading the one that is not there would be undefined.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!c.ok) {
            // The message must quote the refused text, so that a mistyped switch can be recognised
            // from the error alone.
            EXPECT_NE(parsed.error().find(c.text), std::string::npos);
            continue;
        }
        EXPECT_EQ(parsed->kind, c.kind);
        // The cast compares bit patterns. A code with its top bit set, such as 0x80070005, would
        // be negative in a signed 32-bit field and not compare cleanly with the unsigned table
        // value.
        EXPECT_EQ(static_cast<std::uint32_t>(parsed->code), c.code);
        EXPECT_EQ(parsed->processKind, c.processKind);
        EXPECT_EQ(parsed->times, c.times);
    }
}

// Builds an unmasked frame as a server sends it. The first byte, with the final flag, reserved
// bits and opcode, goes in untouched, so a case can ask for combinations that a proper encoder
// would refuse to write, such as 0xC1 or 0x09.
std::string server_frame(std::uint8_t first, std::string_view payload) {
    std::string frame(1, static_cast<char>(first));
    if (payload.size() < 126) {
        frame += static_cast<char>(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        // The marker 126 announces two length bytes, high byte first: 300 is 0x012C and becomes
        // 126, 0x01, 0x2C.
        frame += static_cast<char>(126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xFF);
    } else {
        frame += static_cast<char>(127);
        // The marker 127 announces eight length bytes, again from the highest down. 70000 is
        // 0x11170, so five zero bytes come first and then 0x01, 0x11, 0x70.
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xFF);
    }
    return frame + std::string(payload);
}

// Everything the reader gives for `bytes`, fed in slices of `slice` bytes; "!" + message on an error.
std::vector<std::string> read_all(const std::string& bytes, std::size_t slice) {
    FrameReader reader;
    std::vector<std::string> items;
    for (std::size_t at = 0; at < bytes.size(); at += slice) {
        reader.feed(std::string_view(bytes).substr(at, slice));
        // One slice can finish several frames, so the reader is drained before it is fed again.
        // Without this loop the second of two messages arriving in one read would be left behind.
        for (;;) {
            auto item = reader.next();
            // An error ends the run at once, so an error case yields exactly one entry after
            // whatever was read before it.
            if (!item) {
                items.push_back("!" + item.error());
                return items;
            }
            // An empty result is not a failure: the reader holds only part of a frame and needs
            // the next slice.
            if (!*item) break;
            // Indexed by the numeric value of the item's kind, so the order here has to follow the
            // order of that enum.
            static const char* names[] = {"message", "ping", "pong", "close"};
            // The full size is kept but only twelve characters of the payload, so a failing
            // comparison of the 70000-byte message stays readable. 300 times 'm' becomes
            // "message:300:" and twelve m's.
            items.push_back(std::string(names[static_cast<int>((*item)->kind)]) + ":" +
                            std::to_string((*item)->payload.size()) + ":" + (*item)->payload.substr(0, 12));
        }
    }
    return items;
}

// Whatever the network does to the boundaries, the same bytes must give the same items. Every case
// therefore runs whole, byte by byte and in sevens, and all three runs are held against one
// expected list.
TEST(FrameReader, TakesServerFramesApartInAnySlicing) {
    const std::string medium(300, 'm');
    const std::string large(70000, 'l');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    };
    // The first byte selects the frame: 0x81 is a complete text, 0x01 a text with more to come,
    // 0x00 and 0x80 a middle and a last continuation, 0x88 to 0x8A close, ping and pong. In the
    // masked case the second 0x81 is the mask bit plus length 1, followed by four key bytes and
    // one payload byte. The absurd length has no payload behind it, so the reader must refuse it
    // from the header instead of waiting for more.
    const Case cases[] = {
        {"short text", server_frame(0x81, R"({"id":1})"), {"message:8:{\"id\":1}"}},
        {"16-bit length", server_frame(0x81, medium), {"message:300:mmmmmmmmmmmm"}},
        {"64-bit length", server_frame(0x81, large), {"message:70000:llllllllllll"}},
        {"two messages in one read", server_frame(0x81, "a") + server_frame(0x81, "b"), {"message:1:a", "message:1:b"}},
        {"fragments joined, ping between them",
         server_frame(0x01, "hel") + server_frame(0x89, "p") + server_frame(0x00, "lo ") + server_frame(0x80, "you"),
         {"ping:1:p", "message:9:hello you"}},
        {"pong and close", server_frame(0x8A, "") + server_frame(0x88, "\x03\xe8"), {"pong:0:", "close:2:\x03\xe8"}},
        {"masked frame from the server",
         "\x81\x81" + std::string("abcdx"),
         {"!masked WebSocket frame from the server"}},
        {"continuation without a message",
         server_frame(0x80, "x"),
         {"!WebSocket continuation frame without a message"}},
        {"text inside a fragmented message",
         server_frame(0x01, "x") + server_frame(0x81, "y"),
         {"!WebSocket text frame inside an unfinished message"}},
        {"fragmented ping", server_frame(0x09, "x"), {"!fragmented or oversized WebSocket control frame"}},
        {"oversized close", server_frame(0x88, medium), {"!fragmented or oversized WebSocket control frame"}},
        {"reserved bit", server_frame(0xC1, "x"), {"!WebSocket frame with reserved bits set"}},
        {"binary frame", server_frame(0x82, "x"), {"!unexpected WebSocket opcode 2"}},
        {"absurd length", std::string("\x81\x7f\x7f\xff\xff\xff\xff\xff\xff\xff", 10), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Single bytes split every header at every place. Sevens cut through the ten-byte header
        // of the 64-bit form, while the whole string tests several frames in one feed.
        for (std::size_t slice : {c.bytes.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(slice);
            auto got = read_all(c.bytes, slice);
            // Only the beginning of this message is fixed, so it is compared by prefix and its row
            // leaves the expected list empty.
            if (std::string_view(c.name) == "absurd length") {
                ASSERT_EQ(got.size(), 1u);
                EXPECT_TRUE(got[0].starts_with("!WebSocket frame of ")) << got[0];
            } else {
                EXPECT_EQ(got, c.expected);
            }
        }
    }
}

// Decodes by hand what encode_frame produced, so the check does not lean on FrameReader, which
// refuses masked frames anyway. The fixed mask makes the result repeatable.
TEST(EncodeFrame, MasksThePayloadAndPicksTheLengthForm) {
    const std::array<std::uint8_t, 4> mask{0x12, 0x34, 0x56, 0x78};
    // The sizes sit on both sides of each change of length form: 125 is the last that fits the
    // second byte, 126 the first with two extra bytes, 65535 the last of those and 65536 the first
    // with eight.
    for (std::size_t size : {0u, 5u, 125u, 126u, 65535u, 65536u}) {
        SCOPED_TRACE(size);
        std::string payload(size, '\0');
        // The pattern repeats every 26 bytes and the mask every 4, so a payload shifted or masked
        // out of step does not match by chance.
        for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>('a' + i % 26);
        const std::string frame = encode_frame(Opcode::Text, payload, mask);
        // Two header bytes and four mask bytes are the least a masked frame can have, even with no
        // payload. The fixed indexes below depend on it.
        ASSERT_GE(frame.size(), 6u);
        EXPECT_EQ(static_cast<std::uint8_t>(frame[0]), 0x81);
        const auto len7 = static_cast<std::uint8_t>(frame[1]);
        ASSERT_TRUE(len7 & 0x80) << "client frames must be masked";
        std::size_t header = 2;
        std::uint64_t length = len7 & 0x7F;
        if (length == 126) {
            // The bytes are made unsigned before they are joined; a signed char above 0x7F would
            // spread its sign over the upper bits. For size 65535 both bytes are 0xFF.
            length = (static_cast<std::uint8_t>(frame[2]) << 8) | static_cast<std::uint8_t>(frame[3]);
            header = 4;
        } else if (length == 127) {
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<std::uint8_t>(frame[i]);
            header = 10;
        }
        // The shortest form that fits is required, not merely one that decodes to the right
        // number.
        EXPECT_EQ(header, size < 126 ? 2u : size <= 0xFFFF ? 4u : 10u);
        ASSERT_EQ(length, size);
        // Header, four mask bytes and payload must account for the whole frame, with nothing after
        // it. The reads that follow rely on this, hence ASSERT.
        ASSERT_EQ(frame.size(), header + 4 + size);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::uint8_t>(frame[header + i]), mask[i]);
        std::string unmasked = frame.substr(header + 4);
        // XOR with the same mask byte undoes itself: 'a' is 0x61, travels as 0x73 under 0x12, and
        // comes back as 0x61. The mask starts again every four bytes, counted from the start of
        // the payload.
        for (std::size_t i = 0; i < unmasked.size(); ++i) unmasked[i] = static_cast<char>(unmasked[i] ^ mask[i % 4]);
        EXPECT_EQ(unmasked, payload);
    }
}

// parse_http_head has three outcomes: an error, success without a head because more bytes are
// needed, and a complete head. That is why the checks look through two levels, first the result
// and then the optional inside it.
TEST(HttpHead, ReadsStatusAndLengthOnceTheHeadIsComplete) {
    const std::string switching =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: x\r\n\r\n\x81\x01";
    auto head = parse_http_head(switching);
    ASSERT_TRUE(head && *head);
    EXPECT_EQ((*head)->status, 101);
    EXPECT_EQ((*head)->headLength, switching.size() - 2);  // the frame bytes after it are not part of it
    EXPECT_FALSE((*head)->contentLength);

    // Header names match in any case, blanks around a value are dropped, and the blank after the
    // colon may be missing.
    auto version = parse_http_head("HTTP/1.1 200 OK\r\ncontent-LENGTH:  42 \r\nContent-Type:application/json\r\n\r\n{");
    ASSERT_TRUE(version && *version);
    EXPECT_EQ((*version)->status, 200);
    EXPECT_EQ((*version)->contentLength, 42u);

    // The blank line that ends a head has not arrived, so the caller should read on; this must not
    // be reported as an error.
    auto partial = parse_http_head("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n");
    ASSERT_TRUE(partial);
    EXPECT_FALSE(*partial);

    // One fault per row: not HTTP at all, a status that is not a number, a header line without a
    // colon, and a length with a letter after its digits.
    for (const char* bad : {"SSH-2.0-OpenSSH\r\n\r\n", "HTTP/1.1 1x1 Nope\r\n\r\n",
                            "HTTP/1.1 200 OK\r\nno colon\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_http_head(bad));
    }
    // Without an upper limit this would count as an incomplete head and the caller would keep
    // collecting bytes for ever.
    EXPECT_FALSE(parse_http_head(std::string(70000, 'x'))) << "a head that never ends";
}

TEST(Endpoints, ReadTheDevToolsAddresses) {
    auto ws = parse_ws_url("ws://127.0.0.1:9222/devtools/browser/1b2c");
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->host, "127.0.0.1");
    EXPECT_EQ(ws->port, 9222);
    EXPECT_EQ(ws->path, "/devtools/browser/1b2c");
    // The key is passed in and appears unchanged, so the request can be compared byte for byte.
    // The Host line carries the port as well.
    EXPECT_EQ(websocket_handshake_request(*ws, "a2V5"),
              "GET /devtools/browser/1b2c HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nUpgrade: websocket\r\n"
              "Connection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // An address without a path asks for the root, since a request line cannot have an empty
    // target.
    auto bare = parse_ws_url("ws://localhost:1");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path, "/");
    auto plain = parse_host_port("127.0.0.1:40123");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 40123);
    // Refused are other schemes, a missing port, a missing host, a port outside 1 to 65535, and
    // digits followed by a letter.
    for (const char* bad : {"wss://127.0.0.1:9222/x", "http://127.0.0.1:9222/", "ws://127.0.0.1/x", "ws://:9222/x",
                            "ws://127.0.0.1:0/x", "ws://127.0.0.1:65536/x", "ws://127.0.0.1:92a/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_ws_url(bad));
    }
    for (const char* bad : {"", "127.0.0.1", "127.0.0.1:", ":9222", "127.0.0.1:port"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_host_port(bad));
    }
}

// The vectors end on each possible remainder of three bytes, giving two, one or no padding signs.
// The last one uses bytes above 0x7F, which come out wrong if a signed char is widened without
// care: ff fe fd splits into 63, 63, 59, 61, which is "//79".
TEST(DataUri, EncodesTheDocumentInBase64) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"},
                                                           {"\xff\xfe\xfd", "//79"}};
    for (const auto& [in, out] : vectors) {
        SCOPED_TRACE(in);
        EXPECT_EQ(base64(in), out);
    }
    // The three bytes e5 ae 89 are one UTF-8 character and have to pass through as they are,
    // becoming 5a6J; the charset in the prefix tells the browser how to read them.
    EXPECT_EQ(html_data_uri("<p>\xe5\xae\x89</p>"), "data:text/html;charset=utf-8;base64,PHA+5a6JPC9wPg==");
}

// Pumps this thread's queue until `done` or about two seconds have passed.
void pump_until(const bool& done) {
    for (int i = 0; i < 200 && !done; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (!done) Sleep(10);
    }
}

TEST(Dispatcher, RunsWorkLaterOnTheOwnerThreadOnly) {
    Dispatcher dispatcher;
    ASSERT_TRUE(dispatcher.valid());
    const DWORD owner = GetCurrentThreadId();
    // Needs no lock: the second thread only posts, and the work that writes here runs on the owner
    // thread.
    std::vector<std::pair<int, DWORD>> ran;
    bool done = false;
    dispatcher.post([&] { ran.push_back({1, GetCurrentThreadId()}); });
    EXPECT_TRUE(ran.empty()) << "never inside the call that posted it";
    // Joining before the next post fixes the order in which the three pieces are queued, so the
    // numbers 1, 2, 3 can be expected in that order.
    std::thread([&] { dispatcher.post([&] { ran.push_back({2, GetCurrentThreadId()}); }); }).join();
    dispatcher.post_after(30, [&] {
        ran.push_back({3, GetCurrentThreadId()});
        done = true;
    });
    // Work has now been posted from both threads, but this thread has not pumped its queue, so
    // none of it may have run.
    EXPECT_TRUE(ran.empty());
    pump_until(done);
    ASSERT_EQ(ran.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ran[i].first, i + 1);
        EXPECT_EQ(ran[i].second, owner);
    }
}

TEST(Dispatcher, WorkMayDestroyItsDispatcher) {
    // The last reference to the runtime can go inside a handler, taking the queue with it.
    auto* dispatcher = new Dispatcher();
    bool done = false;
    bool ran_after = false;
    // The closure deletes the object that queued it and then still writes through its own captured
    // reference. The dispatcher therefore has to keep the running work alive outside the queue and
    // must not touch its members after the call returns.
    dispatcher->post([&] {
        delete dispatcher;
        done = true;
    });
    // Queued behind the deletion, so it must vanish with the queue. pump_until goes on emptying
    // the message queue after done is set, which gives a leftover message the chance to show
    // itself.
    dispatcher->post([&] { ran_after = true; });
    pump_until(done);
    EXPECT_TRUE(done);
    EXPECT_FALSE(ran_after);
}

// With g++ on x64 a pointer to a virtual member function holds 1 + the byte offset of its vtable slot.
template <class Member>
long slot_of(Member member) {
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    // Stops the build where a member pointer is not two words, since the copy below would then
    // read something else.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation raw{};
    std::memcpy(&raw, &member, sizeof raw);
    // An even value is the address of a non-virtual function and an adjustment means a base at an
    // offset; both give -1, which no row expects. Slot 3 lies 24 bytes into the table and is
    // stored as 25, so (25 - 1) / 8 gives 3 again.
    return (raw.pointer & 1) == 1 && raw.adjustment == 0 ? static_cast<long>((raw.pointer - 1) / sizeof(void*)) : -1;
}

TEST(Declarations, EverySlotWhereTheReferencePutsIt) {
    // The first and last slot of every interface, and the slots around the traps (setters before getters,
    // by-value structs), so that a missing or extra declaration anywhere shows up.
    struct Case {
        const char* name;
        long slot;
        long expected;
    };
    // Counting starts at 3 because the three IUnknown methods hold slots 0 to 2. A later version
    // of an interface goes on where the one before it ended: Environment ends at 7, so the first
    // method of Environment2 is 8.
    const Case cases[] = {
        {"Environment::CreateCoreWebView2Controller", slot_of(&ICoreWebView2Environment::CreateCoreWebView2Controller),
         3},
        {"Environment::remove_NewBrowserVersionAvailable",
         slot_of(&ICoreWebView2Environment::remove_NewBrowserVersionAvailable), 7},
        {"Environment2::CreateWebResourceRequest", slot_of(&ICoreWebView2Environment2::CreateWebResourceRequest), 8},
        {"Environment4::GetProviderForHwnd", slot_of(&ICoreWebView2Environment4::GetProviderForHwnd), 11},
        {"Environment5::add_BrowserProcessExited", slot_of(&ICoreWebView2Environment5::add_BrowserProcessExited), 12},
        {"Environment5::remove_BrowserProcessExited", slot_of(&ICoreWebView2Environment5::remove_BrowserProcessExited),
         13},
        {"Controller::get_IsVisible", slot_of(&ICoreWebView2Controller::get_IsVisible), 3},
        {"Controller::put_Bounds", slot_of(&ICoreWebView2Controller::put_Bounds), 6},
        {"Controller::SetBoundsAndZoomFactor", slot_of(&ICoreWebView2Controller::SetBoundsAndZoomFactor), 11},
        {"Controller::MoveFocus", slot_of(&ICoreWebView2Controller::MoveFocus), 12},
        {"Controller::NotifyParentWindowPositionChanged",
         slot_of(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
        {"Controller::Close", slot_of(&ICoreWebView2Controller::Close), 24},
        {"Controller::get_CoreWebView2", slot_of(&ICoreWebView2Controller::get_CoreWebView2), 25},
        {"Controller2::put_DefaultBackgroundColor", slot_of(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},
        {"Controller3::put_BoundsMode", slot_of(&ICoreWebView2Controller3::put_BoundsMode), 35},
        {"Controller4::put_AllowExternalDrop", slot_of(&ICoreWebView2Controller4::put_AllowExternalDrop), 37},
        {"WebView::get_Settings", slot_of(&ICoreWebView2::get_Settings), 3},
        {"WebView::NavigateToString", slot_of(&ICoreWebView2::NavigateToString), 6},
        {"WebView::add_NavigationStarting", slot_of(&ICoreWebView2::add_NavigationStarting), 7},
        {"WebView::add_NavigationCompleted", slot_of(&ICoreWebView2::add_NavigationCompleted), 15},
        {"WebView::add_FrameNavigationStarting", slot_of(&ICoreWebView2::add_FrameNavigationStarting), 17},
        {"WebView::add_ProcessFailed", slot_of(&ICoreWebView2::add_ProcessFailed), 25},
        {"WebView::AddScriptToExecuteOnDocumentCreated", slot_of(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated),
         27},
        {"WebView::ExecuteScript", slot_of(&ICoreWebView2::ExecuteScript), 29},
        {"WebView::Reload", slot_of(&ICoreWebView2::Reload), 31},
        {"WebView::add_WebMessageReceived", slot_of(&ICoreWebView2::add_WebMessageReceived), 34},
        {"WebView::Stop", slot_of(&ICoreWebView2::Stop), 43},
        {"WebView::add_NewWindowRequested", slot_of(&ICoreWebView2::add_NewWindowRequested), 44},
        {"WebView::remove_NewWindowRequested", slot_of(&ICoreWebView2::remove_NewWindowRequested), 45},
        {"WebView::remove_WindowCloseRequested", slot_of(&ICoreWebView2::remove_WindowCloseRequested), 60},
        {"Settings::put_AreDevToolsEnabled", slot_of(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
        {"Settings::put_IsBuiltInErrorPageEnabled", slot_of(&ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled), 20},
        {"Settings2::put_UserAgent", slot_of(&ICoreWebView2Settings2::put_UserAgent), 22},
        {"Settings3::put_AreBrowserAcceleratorKeysEnabled",
         slot_of(&ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled), 24},
        {"Settings8::put_IsReputationCheckingRequired",
         slot_of(&ICoreWebView2Settings8::put_IsReputationCheckingRequired), 36},
        {"Settings9::put_IsNonClientRegionSupportEnabled",
         slot_of(&ICoreWebView2Settings9::put_IsNonClientRegionSupportEnabled), 38},
        {"NavigationStartingArgs::get_Uri", slot_of(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
        {"NavigationStartingArgs::put_Cancel", slot_of(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
        {"NavigationStartingArgs::get_NavigationId",
         slot_of(&ICoreWebView2NavigationStartingEventArgs::get_NavigationId), 9},
        {"NavigationCompletedArgs::get_NavigationId",
         slot_of(&ICoreWebView2NavigationCompletedEventArgs::get_NavigationId), 5},
        {"WebMessageArgs::TryGetWebMessageAsString",
         slot_of(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
        {"NewWindowArgs::put_NewWindow", slot_of(&ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow), 4},
        {"NewWindowArgs::put_Handled", slot_of(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6},
        {"NewWindowArgs::get_WindowFeatures", slot_of(&ICoreWebView2NewWindowRequestedEventArgs::get_WindowFeatures),
         10},
        {"ProcessFailedArgs::get_ProcessFailedKind",
         slot_of(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3},
        {"BrowserExitedArgs::get_BrowserProcessId",
         slot_of(&ICoreWebView2BrowserProcessExitedEventArgs::get_BrowserProcessId), 4},
    };
    // EXPECT lets the loop go on, so one run lists every displaced slot. Where the rows start to
    // differ tells where a declaration is missing or extra.
    for (const Case& c : cases) {
        EXPECT_EQ(c.slot, c.expected) << c.name;
    }
}

TEST(Declarations, IidsReadFromTheirRegistryForm) {
    // {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}, spelled out by hand.
    const IID expected = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
    EXPECT_TRUE(IsEqualIID(ids::environment_completed, expected));
    // The same identifier in small letters must give the same value, so the parser may not depend
    // on the case of its hex digits.
    const IID lower = iid("{4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}");
    EXPECT_TRUE(IsEqualIID(lower, expected));
}

}  // namespace
}  // namespace standin
