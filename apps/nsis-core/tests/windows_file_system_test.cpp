// The file transaction's Windows file system on real entries of a sealed prefix: every call on a
// handle or on one name relative to a folder's handle, with the failures the transaction tells apart.
#include "windows_file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/utf.h"
#include "engine/sha256.h"

namespace harrow::plugin {
namespace {

namespace fs = std::filesystem;
using install::EntryKind;
using install::FsErrorKind;

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / "harrow-file-system";
        fs::remove_all(root);
        fs::create_directories(root / "app" / "res");
        fs::create_directories(root / "previous");
        files.emplace();
        auto opened = files->open_root(wide_to_utf8(root.native()));
        ASSERT_TRUE(opened) << opened.error().text;
        top = *opened;
    }
    void TearDown() override {
        files.reset();
        std::error_code ignored;
        for (auto& entry : fs::recursive_directory_iterator(root, ignored)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(root, ignored);
    }
    static void put(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string content(const fs::path& path) {
        std::ostringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }
    install::FileSystem::Handle folder(install::FileSystem::Handle parent, std::string_view name) {
        auto opened = files->open_folder(parent, name);
        EXPECT_TRUE(opened) << name;
        return opened ? *opened : 0;
    }

    fs::path root;
    // Its handles share deletion, which the C runtime's own opens do not: each test closes what it
    // opened before it reads a file back the runtime's way.
    std::optional<WindowsFileSystem> files;
    install::FileSystem::Handle top = 0;
};

TEST_F(WindowsFiles, CreatesWritesListsAndHashesRelativeToFolders) {
    auto app = folder(top, "app");
    auto made = files->create_folder(app, "tools");
    ASSERT_TRUE(made);
    EXPECT_EQ(files->create_folder(app, "TOOLS").error().kind, FsErrorKind::Exists) << "names ignore case";
    auto file = files->create_file(*made, "x.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(files->write(*file, "hello"));
    ASSERT_TRUE(files->flush(*file));
    EXPECT_EQ(files->sha256(*file).value(), sha256_hex("hello"));
    EXPECT_EQ(files->read(*file).value(), "hello");
    auto info = files->info(*file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::File);
    EXPECT_EQ(info->size, 5u);
    EXPECT_EQ(files->create_file(*made, "x.txt").error().kind, FsErrorKind::Exists);
    files->close(*file);
    files->close(*made);
    EXPECT_EQ(content(root / "app" / "tools" / "x.txt"), "hello");

    auto listed = files->list(app);
    ASSERT_TRUE(listed);
    std::map<std::string, EntryKind> kinds;
    for (const auto& entry : *listed) kinds[entry.name] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"res", EntryKind::Folder}, {"tools", EntryKind::Folder}}));
}

TEST_F(WindowsFiles, OpeningTellsAbsentFromTheWrongKindAndRefusesPaths) {
    put(root / "app" / "a.txt", "a");
    auto app = folder(top, "app");
    EXPECT_EQ(files->open_file(app, "missing").error().kind, FsErrorKind::Absent);
    EXPECT_EQ(files->open_folder(app, "a.txt").error().kind, FsErrorKind::NotAFolder);
    EXPECT_EQ(files->open_file(app, "res").error().kind, FsErrorKind::NotAFolder);
    for (std::string_view name : {"..", ".", "res\\..\\a.txt", "a.txt:stream", "C:\\Windows"}) {
        EXPECT_FALSE(files->open_file(app, name)) << name;
        EXPECT_FALSE(files->open_folder(app, name)) << name;
    }
    auto again = files->open_folder(app, "");
    ASSERT_TRUE(again) << "an empty name opens the folder itself again";
    EXPECT_EQ(files->info(*again)->id, files->info(app)->id);
}

TEST_F(WindowsFiles, RenamesRelativeToHandlesAndReplacesOnlyTheFileExpected) {
    put(root / "app" / "old.txt", "old");
    put(root / "app" / "new.txt", "new");
    put(root / "app" / "user.txt", "user");
    auto app = folder(top, "app");
    auto previous = folder(top, "previous");
    auto old_file = files->open_file(app, "old.txt");
    auto new_file = files->open_file(app, "new.txt");
    ASSERT_TRUE(old_file && new_file);
    auto old_id = files->info(*old_file)->id;

    // Into another folder, by its handle; a taken name is refused without replacing.
    EXPECT_EQ(files->rename(*new_file, app, "user.txt", std::nullopt).error().kind, FsErrorKind::Exists);
    EXPECT_EQ(files->rename(*new_file, app, "user.txt", old_id).error().kind, FsErrorKind::Exists)
        << "the user's file is not the one the plan kept";
    EXPECT_EQ(content(root / "app" / "user.txt"), "user");
    files->close(*old_file);
    ASSERT_TRUE(files->rename(*new_file, app, "old.txt", old_id));
    EXPECT_EQ(files->read(*new_file).value(), "new");
    EXPECT_FALSE(fs::exists(root / "app" / "new.txt"));
    ASSERT_TRUE(files->rename(*new_file, previous, "moved.txt", std::nullopt));
    EXPECT_FALSE(fs::exists(root / "app" / "old.txt"));
    // A name that differs only in case is the entry itself.
    ASSERT_TRUE(files->rename(*new_file, previous, "MOVED.txt", std::nullopt));
    files->close(*new_file);
    EXPECT_EQ(content(root / "previous" / "MOVED.txt"), "new");
    EXPECT_EQ(content(root / "app" / "user.txt"), "user");
}

TEST_F(WindowsFiles, ReadOnlyFilesAreDeletedOnlyOnceCleared) {
    put(root / "app" / "ro.txt", "ro");
    SetFileAttributesW((root / "app" / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    auto app = folder(top, "app");
    auto file = files->open_file(app, "ro.txt");
    ASSERT_TRUE(file) << "a read-only file opens for its attributes and deletion";
    EXPECT_TRUE(files->info(*file)->read_only);
    EXPECT_FALSE(files->remove(*file));
    ASSERT_TRUE(files->set_read_only(*file, false));
    EXPECT_FALSE(files->info(*file)->read_only);
    ASSERT_TRUE(files->remove(*file));
    files->close(*file);
    EXPECT_FALSE(fs::exists(root / "app" / "ro.txt"));
}

TEST_F(WindowsFiles, AFileHeldWithoutSharingIsInUse) {
    put(root / "app" / "held.txt", "held");
    HANDLE held = CreateFileW((root / "app" / "held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto app = folder(top, "app");
    EXPECT_EQ(files->open_file(app, "held.txt").error().kind, FsErrorKind::InUse);
    CloseHandle(held);
    EXPECT_TRUE(files->open_file(app, "held.txt"));
}

TEST_F(WindowsFiles, ASecondNameForAFileInAnotherFolder) {
    put(root / "app" / "kept.txt", "kept");
    auto app = folder(top, "app");
    auto previous = folder(top, "previous");
    auto file = files->open_file(app, "kept.txt");
    ASSERT_TRUE(file);
    auto linked = files->link(*file, previous, "kept.txt");
    if (!linked && linked.error().kind == FsErrorKind::Unsupported) GTEST_SKIP() << linked.error().text;
    ASSERT_TRUE(linked) << linked.error().text;
    EXPECT_EQ(files->link(*file, previous, "kept.txt").error().kind, FsErrorKind::Exists);
    files->close(*file);
    EXPECT_EQ(content(root / "previous" / "kept.txt"), "kept");
    EXPECT_EQ(content(root / "app" / "kept.txt"), "kept");
}

}  // namespace
}  // namespace harrow::plugin
