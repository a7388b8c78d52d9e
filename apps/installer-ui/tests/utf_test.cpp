/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Well-formed text must come
 * out exactly, and malformed input must give U+FFFD instead of an error.
 */
#include <gtest/gtest.h>

#include "common/utf.h"

namespace harrow {
namespace {

TEST(Utf16ToUtf8, ReplacesUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    // U+FFFD is EF BF BD in UTF-8. A low surrogate before a high one is no pair, so the last case
    // gives two.
    const Case cases[] = {
        {u"plain", "plain"},
        {u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string{char16_t(0xD800), u'x'}, "\xEF\xBF\xBDx"},
        {std::u16string{u'x', char16_t(0xDC00)}, "x\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out);
}

TEST(Utf8ToUtf16, RoundTripsValidTextAndReplacesBadBytes) {
    EXPECT_EQ(utf8_to_utf16("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u4E2D\U0001F600");
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");              // overlong
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80x"), u"\uFFFD\uFFFD\uFFFDx");  // an encoded surrogate
    // F8 starts no valid sequence and 88 is a stray continuation byte, so each is replaced
    // separately.
    EXPECT_EQ(utf8_to_utf16("\xF8\x88"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("C:\\Spiele\\\xC3\xA4")), "C:\\Spiele\\\xC3\xA4");
}

}  // namespace
}  // namespace harrow
