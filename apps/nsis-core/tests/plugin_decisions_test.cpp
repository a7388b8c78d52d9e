// The plug-in's decisions that Wine cannot stage (a junction, a reparse point, an elevated or
// SYSTEM token), as tables, and its deletion through handles on real entries of a sealed prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/utf.h"
#include "windows_handles.h"
#include "windows_launch.h"

namespace harrow::plugin {
namespace {

namespace fs = std::filesystem;

// A reparse-point flag or a handle found out of place gives Other whatever else the attributes
// say. Apart from that, the directory flag alone separates Folder from File, and read-only, hidden
// or archive flags change nothing.
TEST(EntryDecision, OnlyPlainEntriesFoundWhereTheyWereListedAreTouched) {
    struct Case {
        unsigned long attributes;
        bool inPlace;
        HandleEntry expected;
    };
    // INVALID_FILE_ATTRIBUTES in the last row has all bits set, so a failed attribute query also
    // looks like a directory and a reparse point. It has to end as Other even with inPlace true.
    const Case cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY, true, HandleEntry::Folder},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, true, HandleEntry::Folder},
        {FILE_ATTRIBUTE_ARCHIVE, true, HandleEntry::File},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true, HandleEntry::File},
        // a junction or a directory symbolic link, opened as itself
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, true, HandleEntry::Other},
        // a file symbolic link, opened as itself
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, true, HandleEntry::Other},
        // a handle that ended up elsewhere than the entry's place (Wine follows every link)
        {FILE_ATTRIBUTE_DIRECTORY, false, HandleEntry::Other},
        {FILE_ATTRIBUTE_ARCHIVE, false, HandleEntry::Other},
        {INVALID_FILE_ATTRIBUTES, true, HandleEntry::Other},
    };
    for (const Case& c : cases) {
        // The attributes print in decimal: a failing junction row shows as 1040 1, which is 16 for
        // the directory plus 1024 for the reparse point.
        EXPECT_EQ(classify_entry(c.attributes, c.inPlace), c.expected) << c.attributes << " " << c.inPlace;
    }
}

TEST(LaunchDecision, TheApplicationNeverGetsAnAdministratorsOrSystemToken) {
    // For a user's or the system's token the answer must not depend on a running shell, so both
    // values are tried. Elevated is the kind where it does, checked below.
    for (bool shellRuns : {true, false}) {
        EXPECT_EQ(launch_way(RunKind::User, shellRuns), LaunchWay::Directly);
        EXPECT_EQ(launch_way(RunKind::System, shellRuns), LaunchWay::Not);
    }
    EXPECT_EQ(launch_way(RunKind::Elevated, true), LaunchWay::WithTheShellsToken);
    EXPECT_EQ(launch_way(RunKind::Elevated, false), LaunchWay::Directly) << "no shell: nobody's token to borrow";
}

class HandleDeletion : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / "harrow-handles";
        // Clears what an interrupted run left under this fixed name. The overload throws, so a
        // folder that cannot be cleared fails the test before it starts.
        fs::remove_all(root);
        fs::create_directories(root / "owned" / "deep" / "deeper");
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error code a failed deletion does not throw here; the next SetUp tries again.
        fs::remove_all(root, ignored);
    }
    static void write(const fs::path& path, bool readOnly = false) {
        std::ofstream(path) << "x";
        // The stream above is a temporary that closes at the end of its statement. The attribute
        // comes afterwards because a read-only file cannot be opened for writing.
        if (readOnly) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    std::string text(const fs::path& path) const { return wide_to_utf8(path.native()); }
    fs::path root;
};

TEST_F(HandleDeletion, ATreeGoesWholeReadOnlyFilesIncluded) {
    write(root / "owned" / "a.txt");
    write(root / "owned" / "deep" / "b.txt", true);
    write(root / "owned" / "deep" / "deeper" / "c.txt");
    TreeRemoval removal = remove_tree(text(root / "owned"));
    EXPECT_TRUE(removal.gone);
    EXPECT_FALSE(removal.links_left);
    EXPECT_FALSE(fs::exists(root / "owned"));
    EXPECT_TRUE(remove_tree(text(root / "owned")).gone) << "an absent folder is gone already";
}

// The steps build on each other: b.txt goes first, then deeper, and deep can go once both are
// gone.
TEST_F(HandleDeletion, OneFileOrOneEmptyFolderAtATime) {
    write(root / "owned" / "deep" / "b.txt", true);
    OwnFolder own(text(root / "owned"));
    EXPECT_EQ(own.delete_file("deep\\b.txt"), FileDeletion::Deleted);
    EXPECT_EQ(own.delete_file("deep\\b.txt"), FileDeletion::Absent);
    EXPECT_EQ(own.delete_file("deep"), FileDeletion::NotPlain) << "a folder is not a file to delete";
    EXPECT_FALSE(own.remove_empty_folder("deep")) << "it still holds a folder";
    EXPECT_TRUE(own.remove_empty_folder("deep\\deeper"));
    EXPECT_TRUE(own.remove_empty_folder("deep"));
    EXPECT_FALSE(fs::exists(root / "owned" / "deep"));
}

TEST_F(HandleDeletion, AFileHeldOpenStaysAndIsReported) {
    write(root / "owned" / "held.txt");
    // Sharing allows reading but not deletion, so an open that asks for delete access is refused
    // until this handle closes.
    HANDLE held = CreateFileW((root / "owned" / "held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OwnFolder(text(root / "owned")).delete_file("held.txt"), FileDeletion::Failed);
    TreeRemoval removal = remove_tree(text(root / "owned"));
    EXPECT_FALSE(removal.gone);
    EXPECT_FALSE(removal.links_left);
    CloseHandle(held);
    // The refused attempt must leave a tree that the same call can finish later.
    EXPECT_TRUE(remove_tree(text(root / "owned")).gone);
}

}  // namespace
}  // namespace harrow::plugin
