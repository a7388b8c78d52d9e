#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A real folder tree in the temporary folder, removed with the test.
class DataFolders : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* made = g_dir_make_tmp("harrow-data-folders-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        root_ = made;
        g_free(made);
    }
    void TearDown() override {
        if (live_ > 0) {
            kill(live_, SIGKILL);
            waitpid(live_, nullptr, 0);
        }
        remove_folder_tree(OsPath(root_));
    }

    std::string path(const std::string& name) const { return root_ + "/" + name; }
    // A folder as the web engine leaves it: files and a nested folder.
    std::string filled_folder(const std::string& name) const {
        std::string folder = path(name);
        g_mkdir_with_parents((folder + "/Cache/data").c_str(), 0700);
        g_file_set_contents((folder + "/Cache/data/entry").c_str(), "x", -1, nullptr);
        g_file_set_contents((folder + "/cookies").c_str(), "x", -1, nullptr);
        return folder;
    }
    static bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

    // A process that runs until the test ends, and the id of one that has ended.
    pid_t live_process() {
        live_ = fork();
        if (live_ == 0) {
            pause();
            _exit(0);
        }
        return live_;
    }
    static pid_t ended_process() {
        pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return pid;
    }

    std::string root_;
    pid_t live_ = 0;
};

TEST_F(DataFolders, SweepRemovesOnlyTheFoldersOfEndedProcesses) {
    const pid_t live = live_process();
    const pid_t ended = ended_process();
    const std::string own = filled_folder("WebView2-" + std::to_string(getpid()));
    const std::string of_live = filled_folder("WebView2-" + std::to_string(live));
    const std::string of_ended = filled_folder("WebView2-" + std::to_string(ended));
    // Names this program does not write, and a non-folder under a dead process's name.
    const std::string leading_zero = filled_folder("WebView2-0" + std::to_string(ended));
    const std::string other = filled_folder("Other-" + std::to_string(ended));
    const std::string not_a_folder = path("WebView2-4000000000");
    g_file_set_contents(not_a_folder.c_str(), "x", -1, nullptr);
    // A link under a dead process's name, to a folder whose contents must survive.
    const std::string outside = filled_folder("outside");
    const std::string link = path("WebView2-4000000001");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);

    sweep_stale_web_data_folders(OsPath(root_), static_cast<unsigned long>(getpid()));

    EXPECT_FALSE(exists(of_ended));
    for (const std::string& kept : {own, of_live, leading_zero, other, not_a_folder, outside + "/cookies", link}) {
        EXPECT_TRUE(exists(kept)) << kept;
    }
}

TEST_F(DataFolders, RemovalIsBestEffortAndNeverFollowsLinks) {
    const std::string outside = filled_folder("outside");
    const std::string folder = filled_folder("WebView2-1");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/link").c_str()), 0);
    remove_folder_tree(OsPath(folder));
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(outside + "/Cache/data/entry"));

    // Missing folders and a missing parent are no error.
    remove_folder_tree(OsPath(path("missing")));
    sweep_stale_web_data_folders(OsPath(path("missing")), 1);
}

TEST(ProcessRunning, TellsLiveIdsFromImpossibleOnes) {
    EXPECT_TRUE(process_running(static_cast<unsigned long>(getpid())));
    EXPECT_TRUE(process_running(1));  // running, though we may not signal it
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(4000000000ul));
}

}  // namespace
}  // namespace harrow::gtk
