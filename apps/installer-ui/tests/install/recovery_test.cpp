// Recovery acts on the journal only when it can trust it, and a journal it cannot trust stops it
// before anything is touched.
#include <gtest/gtest.h>

#include "install/executor.h"
#include "install/journal.h"
#include "install/recovery.h"
#include "install/tree.h"
#include "scenario.h"

namespace harrow::install::test {
namespace {

const Version kOld = {{"uninstall.exe", "u1"}, {"res\\a.txt", "a1"}};
const Version kNew = {{"uninstall.exe", "u2"}, {"res\\a.txt", "a2"}, {"res\\b.txt", "b"}};

// An update of kOld to kNew that ends before change `crash`; the model is left as the crash left it.
void cut_short_update(model::ModelFileSystem& fs, std::size_t crash) {
    fs.put_folder(0, kDirectory);
    for (const FileSpec& file : kOld) fs.put_file(0, join_path(kDirectory, file.path), file.content);
    fs.put_file(0, join_path(kDirectory, std::string(kFileListName)), list_text_of(kOld));
    auto root = fs.open_root(0, kDirectory);
    IncomingList incoming = incoming_of(kNew);
    auto disk = survey(fs, root, &incoming);
    ASSERT_TRUE(disk);
    auto plan = make_plan(*disk, incoming, "C:\\Harrow");
    ASSERT_TRUE(plan);
    fs.crash_before(crash, false);
    execute(fs, {root, {}, "C:\\Harrow"}, *plan, [](std::string_view path) -> Result<std::string> {
        for (const FileSpec& file : kNew) {
            if (file.path == path) return file.content;
        }
        return fail("missing");
    });
    ASSERT_TRUE(fs.dead());
    fs.revive();
}

std::string content(model::ModelFileSystem& fs, const std::string& path) {
    auto dump = fs.dump(0);
    auto found = dump.find(join_path(kDirectory, path));
    return found == dump.end() ? "<absent>" : found->second;
}

TEST(Recovery, ActsOnlyOnAJournalItCanTrust) {
    const struct Case {
        const char* name;
        std::function<void(model::ModelFileSystem&)> damage;  // done to the records after the crash
        Outcome outcome;
        bool changed;  // whether recovery touched the disk
    } cases[] = {
        {"an intact journal and marker: the update is undone", [](model::ModelFileSystem&) {}, Outcome::RolledBack,
         true},
        {"a journal altered after it was written, with a marker: nothing is touched",
         [](model::ModelFileSystem& fs) {
             std::string journal = fs.dump(0).at(join_path(kDirectory, std::string(kJournalName))).substr(8);
             journal[journal.find("place")] = 'P';
             fs.put_file(0, join_path(kDirectory, std::string(kJournalName)), journal);
         },
         Outcome::Stuck, false},
        {"a marker of another journal: every step is undone from what the disk shows",
         [](model::ModelFileSystem& fs) {
             for (const auto& [path, description] : fs.dump(0)) {
                 if (path.find(kProgressName) != std::string::npos) {
                     fs.move_entry(0, path, join_path(kDirectory, progress_name({"0000000000000000", false, 1})));
                 }
             }
         },
         Outcome::RolledBack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::ModelFileSystem fs;
        // In the middle of the swap: the new uninstaller is in place, the other files are not yet.
        cut_short_update(fs, 34);
        ASSERT_EQ(content(fs, "uninstall.exe"), "file rw u2");
        c.damage(fs);
        auto before = fs.dump(0);
        Report report = recover(fs, {fs.open_root(0, kDirectory), {}, "C:\\Harrow"});
        EXPECT_EQ(report.outcome, c.outcome) << report.message;
        EXPECT_EQ(fs.dump(0) != before, c.changed);
        if (c.outcome == Outcome::RolledBack) {
            EXPECT_EQ(content(fs, "uninstall.exe"), "file rw u1");
            EXPECT_EQ(content(fs, "res\\a.txt"), "file rw a1");
            EXPECT_EQ(content(fs, "res\\b.txt"), "<absent>");
            EXPECT_EQ(content(fs, std::string(kJournalName)), "<absent>");
        }
    }
}

}  // namespace
}  // namespace harrow::install::test
