#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "gtk/data_folder.h"
#include "gtk/page_bridge.h"

namespace harrow::gtk {
namespace {

TEST(WebDataBase, FollowsTheXdgDataFolderAndFallsBackToTheTemporaryFolder) {
    struct Case {
        const char* name;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"xdg set", "/x/data", "/home/u", "/x/data"},
        {"xdg unset", nullptr, "/home/u", "/home/u/.local/share"},
        {"xdg empty", "", "/home/u", "/home/u/.local/share"},
        {"xdg relative is ignored", "data", "/home/u", "/home/u/.local/share"},
        {"neither", nullptr, nullptr, "/tmp/t"},
        {"relative home", nullptr, "home", "/tmp/t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_web_data_base(c.xdg, c.home, "/tmp/t"), OsPath(c.expected));
    }
}

TEST(DocumentDataUrl, CarriesTheDocumentUnchanged) {
    const std::string document = "<!doctype html><p>\xe5\xae\x89\xe8\xa3\x85 + / = \"</p>\n";
    const std::string url = document_data_url(document);
    const std::string prefix = "data:text/html;charset=utf-8;base64,";
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    gsize length = 0;
    guchar* decoded = g_base64_decode(url.c_str() + prefix.size(), &length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), length), document);
    g_free(decoded);
}

}  // namespace
}  // namespace harrow::gtk
