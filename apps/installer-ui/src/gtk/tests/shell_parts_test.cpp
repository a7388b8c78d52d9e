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

// At the end of a start, once its own folder is gone: the two folders above it go when nothing else
// is in them; the base folder stays even when empty, and a link is never removed or followed.
TEST_F(DataFolders, EmptyParentsGoAndParentsHoldingAnythingStay) {
    struct Case {
        const char* name;
        const char* folder;  // below <base>, made before the clean-up; empty for none
        const char* file;    // likewise
        bool installer_ui_stays;
        bool corvane_stays;
    };
    const Case cases[] = {
        {"only this start was there", "", "", false, false},
        {"another start's folder", "Corvane/InstallerUI/WebView2-7", "", true, true},
        {"a file beside the starts", "", "Corvane/InstallerUI/notes.txt", true, true},
        {"a file beside InstallerUI", "", "Corvane/notes.txt", false, true},
        {"another program's folder beside InstallerUI", "Corvane/Other", "", false, true},
    };
    const std::string base = path("base");
    const std::string installer_ui = base + "/Corvane/InstallerUI";
    const OsPath own(installer_ui + "/WebView2-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_folder_tree(OsPath(base));
        ASSERT_EQ(g_mkdir_with_parents(installer_ui.c_str(), 0700), 0);
        if (*c.folder != '\0') {
            ASSERT_EQ(g_mkdir_with_parents((base + "/" + c.folder).c_str(), 0700), 0);
        }
        if (*c.file != '\0') {
            ASSERT_TRUE(g_file_set_contents((base + "/" + c.file).c_str(), "x", -1, nullptr));
        }
        remove_empty_web_data_parents(own);  // this start's folder has already gone

        EXPECT_EQ(exists(installer_ui), c.installer_ui_stays);
        EXPECT_EQ(exists(base + "/Corvane"), c.corvane_stays);
        EXPECT_TRUE(exists(base));
        if (*c.folder != '\0') {
            EXPECT_TRUE(exists(base + "/" + c.folder));
        }
        if (*c.file != '\0') {
            EXPECT_TRUE(exists(base + "/" + c.file));
        }
    }

    // A data folder that is not laid out as the program makes it: its empty parents are not ours.
    const std::string elsewhere = path("tmp/Other");
    ASSERT_EQ(g_mkdir_with_parents(elsewhere.c_str(), 0700), 0);
    remove_empty_web_data_parents(OsPath(elsewhere + "/harrow-data"));
    EXPECT_TRUE(exists(elsewhere));

    // Links in the parents' places, to empty folders that must stay, are left as they are.
    const std::string target = path("target");
    ASSERT_EQ(g_mkdir_with_parents((target + "/InstallerUI").c_str(), 0700), 0);
    remove_folder_tree(OsPath(base));
    ASSERT_EQ(g_mkdir_with_parents((base + "/Corvane").c_str(), 0700), 0);
    ASSERT_EQ(symlink((target + "/InstallerUI").c_str(), installer_ui.c_str()), 0);
    remove_empty_web_data_parents(own);
    EXPECT_TRUE(exists(target + "/InstallerUI"));
    EXPECT_TRUE(g_file_test(installer_ui.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_TRUE(exists(base + "/Corvane"));
}

TEST(ProcessRunning, TellsLiveIdsFromImpossibleOnes) {
    EXPECT_TRUE(process_running(static_cast<unsigned long>(getpid())));
    EXPECT_TRUE(process_running(1));  // running, though we may not signal it
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(4000000000ul));
}

}  // namespace
}  // namespace harrow::gtk
