#include <gtest/gtest.h>

#include "engine/installation_trust.h"

namespace harrow {
namespace {

using List = InstallationEvidence::List;

// A directory is an installation on its own evidence only: the list, readable, and the files it
// lists as listed. Another product's folder with an uninstall.exe of its own is not one.
TEST(InstallationTrust, AnInstallationIsItsListAndItsFiles) {
    const struct {
        const char* name;
        InstallationEvidence evidence;
        bool installation;
        const char* reason;
    } cases[] = {
        {"a stale record: no such folder", {true, List::Absent, "", "", 0, false}, false, "it does not exist"},
        {"another product's folder", {false, List::Absent, "", "", 0, false}, false, "it holds no .harrow-files"},
        {"a damaged list",
         {false, List::Unreadable, "C:\\Games\\.harrow-files: the list ends early", "", 0, false},
         false,
         "its .harrow-files cannot be read (C:\\Games\\.harrow-files: the list ends early)"},
        {"a listed file replaced",
         {false, List::Read, "", "uninstall.exe", 0, false},
         false,
         "uninstall.exe is not the file its .harrow-files lists (size or SHA-256)"},
        {"whole",
         {false, List::Read, "", "", 0, false},
         true,
         "its .harrow-files is there and its files are the ones listed"},
        {"a file gone: repaired by the update",
         {false, List::Read, "", "", 2, false},
         true,
         "its .harrow-files is there and its files are the ones listed; 2 listed files are missing"},
        {"an update cut short, its list parked",
         {false, List::Absent, "", "", 0, true},
         true,
         "an update of it was cut short, which this run settles first"},
        {"an update cut short, a new file in place",
         {false, List::Read, "", "Harrow Launcher.exe", 0, true},
         true,
         "an update of it was cut short, which this run settles first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationVerdict verdict = judge_installation(c.evidence);
        EXPECT_EQ(verdict.installation, c.installation);
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

// The current user's registry is writable by every program the user runs: a run for all users
// never believes it, an elevated run only inside the user's own profile.
TEST(InstallationTrust, WhichRecordsARunMayTake) {
    const struct {
        const char* name;
        RecordRoot root;
        RunScope scope;
        bool inside_profile;
        bool taken;
    } cases[] = {
        {"the user's record, a user's run", RecordRoot::CurrentUser, {false, false}, false, true},
        {"the user's record in the profile, elevated", RecordRoot::CurrentUser, {true, false}, true, true},
        {"the user's record elsewhere, elevated", RecordRoot::CurrentUser, {true, false}, false, false},
        {"the user's record in the profile, for all users", RecordRoot::CurrentUser, {true, true}, true, false},
        {"the machine's record, for all users", RecordRoot::LocalMachine, {true, true}, false, true},
        {"the machine's record, a user's run", RecordRoot::LocalMachine, {false, false}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(record_refusal(c.root, c.scope, c.inside_profile).empty(), c.taken);
    }
}

// A file in the way: in a folder that is no installation, choose another directory; in an
// installation updated in place, the user's own file, named, and what to do about it.
TEST(InstallationTrust, AFileInTheWayIsNamedWithWhatToDo) {
    InTheWay foreign = in_the_way("D:\\Games", "uninstall.exe", false);
    EXPECT_FALSE(foreign.user_file);
    EXPECT_EQ(foreign.message,
              "The installation directory D:\\Games already holds D:\\Games\\uninstall.exe, which is not part of "
              "Harrow Launcher. Choose another directory.");
    InTheWay users = in_the_way("C:\\Apps\\Harrow\\", "res\\new.txt", true);
    EXPECT_TRUE(users.user_file);
    EXPECT_EQ(users.message,
              "The installation directory C:\\Apps\\Harrow\\ holds C:\\Apps\\Harrow\\res\\new.txt, which Harrow "
              "Launcher did not install, where this version installs a file of its own. Move or delete it, then run "
              "the setup again.");
}

}  // namespace
}  // namespace harrow
