// The file transaction's Windows file system on real entries of a sealed prefix: every call on a
// handle or on one name relative to a folder's handle, with the failures the transaction tells apart.
#include "windows_file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "common/utf.h"
#include "engine/sha256.h"
#include "install/executor.h"
#include "install/plan.h"
#include "install/recovery.h"

namespace harrow::plugin {
namespace {

namespace fs = std::filesystem;
using install::EntryKind;
using install::FsErrorKind;

// Each test gets a fresh tree with app, app/res and previous, and reaches it through top, the
// handle of its root. Handles belong to the object in files, so a test that resets files must not
// use top or any earlier handle again.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / "harrow-file-system";
        fs::remove_all(root);
        fs::create_directories(root / "app" / "res");
        fs::create_directories(root / "previous");
        files.emplace();
        auto opened = files->open_root(wide_to_utf8(root.native()));
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on top
        // being open.
        ASSERT_TRUE(opened) << opened.error().text;
        top = *opened;
    }
    void TearDown() override {
        // Handles have to go before the tree is deleted. The read-only attributes are cleared
        // next, since Windows refuses to delete a read-only file and some tests leave one behind
        // when they fail.
        files.reset();
        std::error_code ignored;
        for (auto& entry : fs::recursive_directory_iterator(root, ignored)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(root, ignored);
    }
    // Binary mode keeps the bytes as given, so sizes and hashes can be compared with the text.
    static void put(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
    // A file that is missing or cannot be opened reads as an empty string, which still fails a
    // comparison with the non-empty texts used here.
    static std::string content(const fs::path& path) {
        std::ostringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // and the test goes on with handle 0.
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
    // The write left the file position at 5, the end of the file. Both the hash and the read that
    // follows must still cover the whole content from the start.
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

    // The comparison below is exact: x.txt inside tools must not appear, and neither may the
    // entries for the folder itself and its parent.
    auto listed = files->list(app);
    ASSERT_TRUE(listed);
    std::map<std::string, EntryKind> kinds;
    for (const auto& entry : *listed) kinds[entry.name] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"res", EntryKind::Folder}, {"tools", EntryKind::Folder}}));
}

TEST_F(WindowsFiles, EachListingShowsTheFolderAsItIsNow) {
    auto app = folder(top, "app");
    // Every call lists through the same folder handle. Windows keeps an enumeration position with
    // a directory handle, so a listing that did not start over would miss entries on the second
    // call.
    auto names = [&] {
        std::set<std::string> found;
        auto listed = files->list(app);
        EXPECT_TRUE(listed);
        if (listed) {
            for (const auto& entry : *listed) found.insert(entry.name);
        }
        return found;
    };
    EXPECT_EQ(names(), (std::set<std::string>{"res"}));
    auto made = files->create_file(app, "a.1");
    ASSERT_TRUE(made);
    EXPECT_EQ(names(), (std::set<std::string>{"a.1", "res"}));
    // The file is renamed while its handle is open, and the last listing must show a.2 in place of
    // a.1, not beside it.
    ASSERT_TRUE(files->rename(*made, app, "a.2", std::nullopt));
    files->close(*made);
    EXPECT_EQ(names(), (std::set<std::string>{"a.2", "res"}));
}

TEST_F(WindowsFiles, OpeningTellsAbsentFromTheWrongKindAndRefusesPaths) {
    put(root / "app" / "a.txt", "a");
    auto app = folder(top, "app");
    EXPECT_EQ(files->open_file(app, "missing").error().kind, FsErrorKind::Absent);
    EXPECT_EQ(files->open_folder(app, "a.txt").error().kind, FsErrorKind::NotAFolder);
    // Asking for a file and finding a folder gives the same kind as the reverse case above it.
    EXPECT_EQ(files->open_file(app, "res").error().kind, FsErrorKind::NotAFolder);
    // A name must be a single component. The third one would lead back to the existing a.txt if it
    // were resolved, so a refusal here comes from the form of the name and not from a missing
    // file.
    for (std::string_view name : {"..", ".", "res\\..\\a.txt", "a.txt:stream", "C:\\Windows"}) {
        EXPECT_FALSE(files->open_file(app, name)) << name;
        EXPECT_FALSE(files->open_folder(app, name)) << name;
    }
    auto again = files->open_folder(app, "");
    ASSERT_TRUE(again) << "an empty name opens the folder itself again";
    // Two handles on one folder report the same id, which is what lets ids identify an entry
    // across separate opens.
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
    // The id is kept as a value because old_file is closed before the replacement that needs it.
    auto old_id = files->info(*old_file)->id;

    // Into another folder, by its handle; a taken name is refused without replacing.
    EXPECT_EQ(files->rename(*new_file, app, "user.txt", std::nullopt).error().kind, FsErrorKind::Exists);
    // The last argument names the file that may be replaced. Here it is the id of old.txt while
    // the taken name belongs to user.txt, so the rename is refused just as it is without an id.
    EXPECT_EQ(files->rename(*new_file, app, "user.txt", old_id).error().kind, FsErrorKind::Exists)
        << "the user's file is not the one the plan kept";
    EXPECT_EQ(content(root / "app" / "user.txt"), "user");
    // The test lets go of the file about to be replaced, so that its own handle cannot stand in
    // the way of the rename.
    files->close(*old_file);
    ASSERT_TRUE(files->rename(*new_file, app, "old.txt", old_id));
    // The handle follows the file, not the name: new_file now reads as old.txt, and the same
    // handle carries it on to moved.txt and MOVED.txt in the other folder.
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

// Two renames through one handle come first, so the later open and removal work on a name the file
// was not created with.
TEST_F(WindowsFiles, AFileRenamedThroughItsHandleIsDeletedUnderItsNewName) {
    auto app = folder(top, "app");
    auto made = files->create_file(app, "mark.1");
    ASSERT_TRUE(made);
    ASSERT_TRUE(files->rename(*made, app, "mark.2", std::nullopt));
    ASSERT_TRUE(files->rename(*made, app, "mark.3", std::nullopt));
    files->close(*made);
    auto again = files->open_file(app, "mark.3");
    ASSERT_TRUE(again);
    ASSERT_TRUE(files->remove(*again));
    // A file marked for deletion can keep its name until its last handle closes, so the check for
    // absence comes after this.
    files->close(*again);
    EXPECT_FALSE(fs::exists(root / "app" / "mark.3"));
}

TEST_F(WindowsFiles, ReadOnlyFilesAreDeletedOnlyOnceCleared) {
    put(root / "app" / "ro.txt", "ro");
    SetFileAttributesW((root / "app" / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    auto app = folder(top, "app");
    auto file = files->open_file(app, "ro.txt");
    ASSERT_TRUE(file) << "a read-only file opens for its attributes and deletion";
    EXPECT_TRUE(files->info(*file)->read_only);
    // The refusal must leave the handle usable, since clearing the attribute and the second
    // removal go through it. Removal does not clear the attribute by itself; the caller has to do
    // so.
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
    // The error before came from the other handle's sharing alone. The handle opened here is left
    // to the reset of files in TearDown.
    EXPECT_TRUE(files->open_file(app, "held.txt"));
}

TEST_F(WindowsFiles, ASecondNameForAFileInAnotherFolder) {
    put(root / "app" / "kept.txt", "kept");
    auto app = folder(top, "app");
    auto previous = folder(top, "previous");
    auto file = files->open_file(app, "kept.txt");
    ASSERT_TRUE(file);
    auto linked = files->link(*file, previous, "kept.txt");
    // Not every file system has hard links. That one error skips the test; any other fails it on
    // the next line.
    if (!linked && linked.error().kind == FsErrorKind::Unsupported) GTEST_SKIP() << linked.error().text;
    ASSERT_TRUE(linked) << linked.error().text;
    // The name is refused although it already belongs to this very file.
    EXPECT_EQ(files->link(*file, previous, "kept.txt").error().kind, FsErrorKind::Exists);
    files->close(*file);
    EXPECT_EQ(content(root / "previous" / "kept.txt"), "kept");
    EXPECT_EQ(content(root / "app" / "kept.txt"), "kept");
}

// The transaction itself on this file system: a first installation beside a user's file, an update
// that changes, adds and removes files, turns a file into a folder and changes a name's case, and
// the removal; each leaves exactly its version, the user's file, and nothing of its own.
TEST_F(WindowsFiles, TheTransactionInstallsUpdatesAndRemovesOnRealFiles) {
    struct File {
        std::string path;
        std::string content;
        bool read_only = false;
    };
    using Version = std::vector<File>;
    // Against the second version, uninstall.exe stays as it is, Logo.png changes only the case of
    // its name, tools turns from a file into a folder, and old.txt has no successor.
    const Version first = {{"Harrow Launcher.exe", "program 1"},
                           {"uninstall.exe", "remover"},
                           {"res\\Logo.png", "logo", true},
                           {"tools", "a tool"},
                           {"old.txt", "going"}};
    const Version second = {{"Harrow Launcher.exe", "program 2"},
                            {"uninstall.exe", "remover"},
                            {"res\\logo.png", "logo", true},
                            {"tools\\x.txt", "a tool in a folder"},
                            {"new.txt", "coming"}};
    // The user's file lies in a folder the installation also uses, so res must outlive the removal
    // of everything else in it.
    put(root / "app" / "res" / "mine.txt", "the user's");

    // Runs one whole transaction: recover, survey, plan, execute. A null version means removal.
    // The file system object is made anew each time, so a run knows about the previous one only
    // through what is on disk.
    auto change = [&](const Version* version) -> install::Report {
        files.reset();
        files.emplace();
        auto where = files->open_root(wide_to_utf8((root / "app").native()));
        EXPECT_TRUE(where);
        install::Places places{*where, {}, "C:\\app"};
        // Finding nothing to recover shows that the run before left no unfinished transaction
        // behind.
        EXPECT_EQ(install::recover(*files, places).outcome, install::Outcome::Nothing);
        std::optional<install::IncomingList> incoming;
        // Without a version the list stays empty as an optional, which differs from a list with no
        // files in it: survey gets a null pointer and make_plan no value.
        if (version) {
            incoming.emplace();
            for (const File& file : *version) {
                // The plan sees size, hash and attribute alone; the content itself is handed over
                // later, by the callback given to execute.
                incoming->push_back({file.path, file.content.size(), sha256_hex(file.content), file.read_only});
            }
        }
        auto disk = install::survey(*files, *where, incoming ? &*incoming : nullptr);
        EXPECT_TRUE(disk) << (disk ? "" : disk.error());
        auto plan = install::make_plan(*disk, incoming, places.directory);
        EXPECT_TRUE(plan) << (plan ? "" : plan.error().message);
        // The EXPECTs above do not stop the function, so this keeps a failed survey or plan from
        // being dereferenced. The caller then judges a default report.
        if (!disk || !plan) return {};
        // Paths are compared exactly, case included. The loop dereferences version, so a removal
        // relies on its plan asking for no content.
        return install::execute(*files, places, *plan, [&](std::string_view path) -> Result<std::string> {
            for (const File& file : *version) {
                if (file.path == path) return file.content;
            }
            return fail("not in the payload");
        });
    };
    auto holds = [&](const Version& version) {
        files.reset();  // the C runtime's own opens do not share deletion
        for (const File& file : version) {
            fs::path path = root / "app" / fs::path(utf8_to_wide(file.path)).make_preferred();
            EXPECT_EQ(content(path), file.content) << file.path;
            // A missing file gives INVALID_FILE_ATTRIBUTES, which has the read-only bit set, so
            // for a read-only file it is the content check above that notices the absence.
            DWORD attributes = GetFileAttributesW(path.c_str());
            EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, file.read_only) << file.path;
        }
        EXPECT_EQ(content(root / "app" / "res" / "mine.txt"), "the user's");
        for (const auto& entry : fs::directory_iterator(root / "app")) {
            std::wstring name = entry.path().filename().native();
            // Of the transaction's own names at the top of app, .harrow-files may stay while a
            // version is installed; any other that starts with .harrow is a leftover.
            EXPECT_TRUE(name == L".harrow-files" || !name.starts_with(L".harrow")) << entry.path().string();
        }
    };

    install::Report report = change(&first);
    EXPECT_EQ(report.outcome, install::Outcome::Committed) << report.message;
    EXPECT_FALSE(report.leftovers) << report.message;
    holds(first);
    report = change(&second);
    EXPECT_EQ(report.outcome, install::Outcome::Committed) << report.message;
    holds(second);
    // The helper checks that the files of a version are present, not that others are absent, so
    // the dropped file needs its own check.
    EXPECT_FALSE(fs::exists(root / "app" / "old.txt"));
    EXPECT_TRUE(fs::exists(root / "app" / "res" / "logo.png"));
    report = change(nullptr);
    EXPECT_EQ(report.outcome, install::Outcome::Committed) << report.message;
    files.reset();
    std::vector<std::wstring> left;
    // After the removal the whole tree is compared, so .harrow-files has to be gone too. The order
    // is certain, as each level holds one entry and a folder is listed before its content.
    for (const auto& entry : fs::recursive_directory_iterator(root / "app")) left.push_back(entry.path().native());
    EXPECT_EQ(left, (std::vector<std::wstring>{(root / "app" / "res").native(),
                                               (root / "app" / "res" / "mine.txt").native()}))
        << "the user's file and the folder that holds it stay";
}

}  // namespace
}  // namespace harrow::plugin
