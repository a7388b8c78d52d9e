/*
 * Builds an installation directory in the model file system, lets the planner decide what an
 * install, update or removal has to do there, and compares the decision as text. plan_for lays out
 * the files, surveys the directory and hands the survey to make_plan; both tests feed it from a
 * table of cases. A case expects either an exact sequence of steps or a refusal with its kind. No
 * plan is carried out here, so the tests pin down the decision and its order, not the effect on
 * the disk.
 */
#include <gtest/gtest.h>

#include "install/plan.h"
#include "install/tree.h"
#include "model_file_system.h"
#include "scenario.h"

namespace harrow::install::test {
namespace {

// The plan for a directory built from `installed` (with its list when `listed`) and `others`,
// as a compact text: one "<step> <path>" per line, the clean-up after "--".
struct Planned {
    // Empty only after a refusal: a plan with nothing to do still gives "--\n".
    std::string steps;
    std::optional<Refusal> refusal;
};
Planned plan_for(const Version& installed, bool listed, const Version& others, const std::optional<Version>& incoming,
                 const std::vector<std::string>& links = {}) {
    model::ModelFileSystem fs;
    // This becomes volume 1, where the links below lead; volume 0 exists from the start.
    fs.add_volume(UINT64_MAX);
    fs.put_folder(0, kDirectory);
    for (const FileSpec& file : installed)
        fs.put_file(0, join_path(kDirectory, file.path), file.content, file.read_only);
    // The list names the installed files and leaves out the others. That difference is what makes
    // a file ours or foreign to the planner, whatever it is called.
    if (listed) fs.put_file(0, join_path(kDirectory, std::string(kFileListName)), list_text_of(installed));
    for (const FileSpec& file : others) fs.put_file(0, join_path(kDirectory, file.path), file.content, file.read_only);
    for (const std::string& link : links) fs.put_link(0, join_path(kDirectory, link), 1, "Elsewhere");
    std::optional<IncomingList> wanted;
    // Without an incoming version the survey gets a null pointer and the planner an empty
    // optional, which is how a removal is asked for.
    if (incoming) wanted = incoming_of(*incoming);
    auto root = fs.open_root(0, kDirectory);
    auto disk = survey(fs, root, wanted ? &*wanted : nullptr);
    EXPECT_TRUE(disk);
    // The last argument is the directory as the user knows it. Refusal messages quote it, while
    // the model knows the same directory as kDirectory.
    auto plan = make_plan(*disk, wanted, "C:\\Harrow");
    if (!plan) return {{}, plan.error()};
    // Indexed by the numeric value of StepKind, so the words must stand in the order of that enum;
    // a kind inserted there needs its word at the same position here.
    static const char* names[] = {"make-folder", "stage",  "clear-ro",      "set-ro",      "keep",        "place",
                                  "park",        "rename", "remove-folder", "delete-data", "remove-empty"};
    // Indexed by the step's area in the same way. The first one is the installation directory
    // itself and has no prefix, so its paths stand bare in the expected texts.
    static const char* areas[] = {"", "staging:", "previous:", "data:"};
    std::string text;
    for (const Step& step : plan->steps) {
        text += std::string(names[static_cast<int>(step.kind)]) + ' ' + areas[static_cast<int>(step.area)] + step.path;
        if (step.kind == StepKind::Rename) text += " -> " + step.to;
        // The suffix tells a place that goes over an existing file from one that needs its path to
        // be free.
        if (step.kind == StepKind::Place && step.replace) text += " (replace)";
        text += '\n';
    }
    text += "--\n";
    // Clean-up lines leave out the area and any rename target.
    for (const Step& step : plan->cleanup)
        text += std::string(names[static_cast<int>(step.kind)]) + ' ' + step.path + '\n';
    return {text, std::nullopt};
}

// Each expected text fixes the order as well as the steps. A kept file still occupies its path, so
// the place after it carries "(replace)"; a parked one has left it, so "park data\a" and
// "remove-folder data" come before a plain "place data". In an update the list is placed last, and
// a removal parks it last. The removal case lists uninstall.exe first among the installed files,
// yet it is parked after res\a and installer-ui.exe.
TEST(Planner, DecisionsForEachKindOfChange) {
    const Version base = {{"uninstall.exe", "u1"}};
    const struct Case {
        const char* name;
        Version installed;
        bool listed;
        Version others;
        std::optional<Version> incoming;
        std::string expected;
    } cases[] = {
        {"nothing differs: nothing is done", base, true, {}, Version{{"uninstall.exe", "u1"}}, "--\n"},
        {"a changed file: staged, kept, placed over the kept one; the list last",
         base,
         true,
         {},
         Version{{"uninstall.exe", "u2"}},
         "make-folder staging:\nstage staging:uninstall.exe\nstage staging:.harrow-files\nmake-folder previous:\n"
         "keep uninstall.exe\nplace uninstall.exe (replace)\nkeep .harrow-files\nplace .harrow-files (replace)\n--\n"},
        {"a read-only installed file is cleared before it is replaced",
         {{"uninstall.exe", "u1", true}},
         true,
         {},
         Version{{"uninstall.exe", "u2"}},
         "make-folder staging:\nstage staging:uninstall.exe\nstage staging:.harrow-files\nmake-folder previous:\n"
         "clear-ro uninstall.exe\nkeep uninstall.exe\nplace uninstall.exe (replace)\nkeep .harrow-files\n"
         "place .harrow-files (replace)\n--\n"},
        {"a case-only rename of an unchanged file renames it in place",
         {{"Readme.txt", "r"}},
         true,
         {},
         Version{{"README.txt", "r"}},
         "make-folder staging:\nstage staging:.harrow-files\nmake-folder previous:\n"
         "rename Readme.txt -> README.txt\nkeep .harrow-files\nplace .harrow-files (replace)\n--\n"},
        {"a file that becomes a folder is parked first; a removed folder is cleared after the commit",
         {{"tools", "t"}, {"old\\x", "x"}},
         true,
         {},
         Version{{"tools\\x.txt", "x"}},
         "make-folder staging:\nmake-folder staging:tools\nstage staging:tools\\x.txt\nstage staging:.harrow-files\n"
         "make-folder previous:\nmake-folder previous:old\npark tools\npark old\\x\nmake-folder tools\n"
         "place tools\\x.txt\nkeep .harrow-files\nplace .harrow-files (replace)\n--\nremove-empty old\n"},
        {"a folder that becomes a file is emptied of its files and removed before the file comes",
         {{"data\\a", "a"}},
         true,
         {},
         Version{{"data", "d"}},
         "make-folder staging:\nstage staging:data\nstage staging:.harrow-files\nmake-folder previous:\n"
         "make-folder previous:data\npark data\\a\nremove-folder data\nplace data\nkeep .harrow-files\n"
         "place .harrow-files (replace)\n--\n"},
        {"a fresh install into a folder with the user's files places ours beside them",
         {},
         false,
         {{"notes.txt", "mine"}},
         Version{{"uninstall.exe", "u1"}},
         "make-folder staging:\nstage staging:uninstall.exe\nstage staging:.harrow-files\nplace uninstall.exe\n"
         "place .harrow-files\n--\n"},
        {"a removal parks the programs and the list last; the user's file keeps its folder",
         {{"uninstall.exe", "u"}, {"res\\a", "a"}, {"installer-ui.exe", "f"}},
         true,
         {{"res\\mine", "m"}},
         std::nullopt,
         "make-folder previous:\nmake-folder previous:res\npark res\\a\npark installer-ui.exe\npark uninstall.exe\n"
         "park .harrow-files\n--\nremove-empty res\n"},
    };
    // The cases share nothing, since plan_for makes a new model for each call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planned planned = plan_for(c.installed, c.listed, c.others, c.incoming);
        // Stops at an unexpected refusal and prints its message, as there would be no steps worth
        // comparing.
        ASSERT_FALSE(planned.refusal) << planned.refusal->message;
        EXPECT_EQ(planned.steps, c.expected);
    }
}

TEST(Planner, RefusalsNameTheirReason) {
    const struct Case {
        const char* name;
        Version installed;
        bool listed;
        Version others;
        std::optional<Version> incoming;
        // Paths in the directory that become links to volume 1.
        std::vector<std::string> links;
        RefusalKind kind;
        // When empty, only the kind of the refusal is checked.
        std::string message;
    } cases[] = {
        {"a removal where no list is: another product's folder",
         {},
         false,
         {{"uninstall.exe", "theirs"}},
         std::nullopt,
         {},
         RefusalKind::NotAnInstallation,
         "C:\\Harrow holds no Harrow Launcher installation"},
        {"the three program names without a list are not ours",
         {{"uninstall.exe", "u"}},
         false,
         {},
         Version{{"uninstall.exe", "u2"}},
         {},
         RefusalKind::ForeignInTheWay,
         "C:\\Harrow\\uninstall.exe is not part of Harrow Launcher, and the new version puts a file there. Move it "
         "out of C:\\Harrow, then run the setup again."},
        {"a user's file where the update adds one",
         {{"uninstall.exe", "u"}},
         true,
         {{"new.txt", "mine"}},
         Version{{"uninstall.exe", "u"}, {"NEW.txt", "ours"}},
         {},
         RefusalKind::ForeignInTheWay,
         "C:\\Harrow\\NEW.txt is not part of Harrow Launcher, and the new version puts a file there. Move it out of "
         "C:\\Harrow, then run the setup again."},
        {"a user's file where the new version needs a folder",
         {},
         false,
         {{"res", "a file"}},
         Version{{"res\\a", "a"}},
         {},
         RefusalKind::ForeignInTheWay,
         ""},
        {"a folder that must become a file but holds the user's file",
         {{"data\\a", "a"}},
         true,
         {{"data\\mine", "m"}},
         Version{{"data", "d"}},
         {},
         RefusalKind::ForeignInTheWay,
         ""},
        {"an owned folder that is now a junction",
         {{"uninstall.exe", "u"}},
         true,
         {},
         Version{{"res\\a", "a"}},
         {"res"},
         RefusalKind::LinkInTheWay,
         ""},
        {"a damaged list",
         {},
         false,
         {{".harrow-files", "harrow installed files 1\n"}},
         std::nullopt,
         {},
         RefusalKind::DamagedList,
         ""},
        {"a journal left by a change cut short",
         {{"uninstall.exe", "u"}},
         true,
         {{".harrow-journal", "x"}},
         std::nullopt,
         {},
         RefusalKind::Unfinished,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planned planned = plan_for(c.installed, c.listed, c.others, c.incoming, c.links);
        // If a plan came out instead, its steps are printed to show what would have been done.
        ASSERT_TRUE(planned.refusal) << planned.steps;
        EXPECT_EQ(planned.refusal->kind, c.kind) << planned.refusal->message;
        if (!c.message.empty()) {
            EXPECT_EQ(planned.refusal->message, c.message);
        }
    }
}

}  // namespace
}  // namespace harrow::install::test
