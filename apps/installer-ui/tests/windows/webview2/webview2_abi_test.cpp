// The hand-written WebView2 declarations against the documented vtable slots. A missing or swapped
// declaration shifts every later slot and silently calls the wrong method; this catches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "windows/webview2/web_view.h"
#include "windows/webview2/webview2_abi.h"
#include "windows/webview2/webview2_runtime.h"

namespace harrow {
namespace {

using namespace webview2;

// With g++ on x64 a pointer to a virtual member function is {1 + byte offset in the vtable, this
// adjustment}; MSVC represents it differently, so the check runs on the mingw build.
template <class Member>
long slot_of(Member member) {
#if defined(__GNUC__)
    // Two pointer-sized words, 16 bytes on x64, in the order g++ keeps them: the function word
    // first, then the change to make to this.
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    // A compiler with another member-pointer size stops the build here, before the copy below
    // could read past member or leave half of raw unset.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation raw{};
    // A member pointer cannot be cast to an integer, so its bytes are copied out instead.
    std::memcpy(&raw, &member, sizeof raw);
    // The low bit marks a virtual function; a plain function has its even address here. A non-zero
    // adjustment would mean the method sits in another base's vtable, where the index would count
    // something else. The -1 equals no documented slot, so such a row fails.
    if ((raw.pointer & 1) == 0 || raw.adjustment != 0) {
        return -1;  // not a virtual slot at all
    }
    // On x64, slot 12 is held as 1 + 12 * 8 = 97, and (97 - 1) / 8 gives 12 again.
    return static_cast<long>((raw.pointer - 1) / sizeof(void*));
#else
    (void)member;
    return -2;
#endif
}

// One row of the table. Slots count from 0 and IUnknown's QueryInterface, AddRef and Release take
// 0 to 2, so an interface's own first method is slot 3.
struct SlotCase {
    const char* name;
    long actual;
    long documented;
};

// The names are turned into text for the failure message and also used to take the member pointer.
// An overloaded method would not compile here, since its address would be ambiguous.
#define SLOT(Interface, Method, documented) \
    { #Interface "::" #Method, slot_of(&Interface::Method), documented }

TEST(WebView2Abi, EverySlotWeCallOrImplementIsWhereTheRuntimeLooksForIt) {
#if defined(__GNUC__)
    // A row for a late interface checks its whole chain of bases: slot 12 of
    // ICoreWebView2Environment5 comes out right when the bases below it declare exactly nine
    // methods after IUnknown's three. A method that the program starts to call needs a row of its
    // own here.
    const SlotCase cases[] = {
        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
        SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
        SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2BrowserProcessExitedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2Environment5, add_BrowserProcessExited, 12),
        SLOT(ICoreWebView2Environment5, remove_BrowserProcessExited, 13),
        SLOT(ICoreWebView2Controller, put_IsVisible, 4),
        SLOT(ICoreWebView2Controller, put_Bounds, 6),
        SLOT(ICoreWebView2Controller, MoveFocus, 12),
        SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
        SLOT(ICoreWebView2Controller, Close, 24),
        SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
        SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
        SLOT(ICoreWebView2, get_Settings, 3),
        SLOT(ICoreWebView2, NavigateToString, 6),
        SLOT(ICoreWebView2, add_NavigationStarting, 7),
        SLOT(ICoreWebView2, remove_NavigationStarting, 8),
        SLOT(ICoreWebView2, add_NavigationCompleted, 15),
        SLOT(ICoreWebView2, remove_NavigationCompleted, 16),
        SLOT(ICoreWebView2, add_FrameNavigationStarting, 17),
        SLOT(ICoreWebView2, add_ProcessFailed, 25),
        SLOT(ICoreWebView2, remove_ProcessFailed, 26),
        SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
        SLOT(ICoreWebView2, ExecuteScript, 29),
        SLOT(ICoreWebView2, add_WebMessageReceived, 34),
        SLOT(ICoreWebView2, remove_WebMessageReceived, 35),
        SLOT(ICoreWebView2, add_NewWindowRequested, 44),
        SLOT(ICoreWebView2, remove_NewWindowRequested, 45),
        SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
        SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
        SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists all wrong rows, and the lowest
    // wrong slot of an interface shows where the shift begins.
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.documented) << c.name;
    }
#else
    GTEST_SKIP() << "member-pointer layout is only known for g++";
#endif
}

// The size decides how the x64 calling convention passes a struct: 4 or 8 bytes travel in a
// register, while a 16-byte RECT goes as a pointer to a copy. A wrong size could therefore spoil
// the argument even with the right slot.
TEST(WebView2Abi, StructsPassedByValueHaveTheRuntimeSizes) {
    EXPECT_EQ(sizeof(Color), 4u);
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
    EXPECT_EQ(sizeof(RECT), 16u);
    // Alpha travels first.
    const Color color{255, 22, 24, 28};
    unsigned char bytes[4];
    std::memcpy(bytes, &color, sizeof bytes);
    // A colour packed as a little-endian 0xAARRGGBB number would have blue, 28, in byte 0; the
    // runtime expects alpha, 255, there and red, 22, next.
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 22);
}

TEST(WebView2Runtime, ClientDllLiesInTheVersionedRuntimeFolder) {
    const std::wstring expected =
        L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70\\"
        L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    EXPECT_EQ(webview2_client_dll(L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70"),
              expected);
    // A folder that already ends in a backslash must give the same path, without a doubled
    // separator.
    EXPECT_EQ(webview2_client_dll(L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70\\"),
              expected);
}

}  // namespace
}  // namespace harrow
