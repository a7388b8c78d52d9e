/*
 * Covers how the demo core reads its command line: the program name is skipped, the rest is split
 * into flags, values and leftovers, and a mode is picked from the program's path and arguments.
 * These steps work on text alone, so nothing is installed here.
 */
#include <gtest/gtest.h>

#include "common/core_command_line.h"
#include "demo_run.h"

namespace {

TEST(DemoCoreCommandLine, ParsesTheCoreProtocol) {
    auto parsed = harrow::parse_core_command_line(
        "/S /INSTALL_DIR=\"C:\\Program Files\\Harrow\" /RESOURCE_DIR=D:\\Data /NO_RUN_AFTER_INSTALL");
    EXPECT_EQ(parsed.flags, (std::set<std::string>{"S", "NO_RUN_AFTER_INSTALL"}));
    EXPECT_EQ(parsed.values.at("INSTALL_DIR"), "C:\\Program Files\\Harrow");
    EXPECT_EQ(parsed.values.at("RESOURCE_DIR"), "D:\\Data");
    EXPECT_TRUE(parsed.unexpected.empty());

    // Everything after _?= belongs to the directory, unquoted and with its trailing space, so it
    // has to be the last argument.
    auto uninstall = harrow::parse_core_command_line("/S /UI_CHILD /STATUS_FILE=\"T:\\s\" _?=C:\\Program Files\\H ");
    EXPECT_EQ(uninstall.runInPlaceDir, "C:\\Program Files\\H ");
    EXPECT_EQ(uninstall.values.at("STATUS_FILE"), "T:\\s");

    // A quote in a value shows up as a stray argument: the core would have been misled.
    auto injected = harrow::parse_core_command_line("/RESOURCE_DIR=\"x\" /INSTALL_DIR=\"C:\\evil\"\"");
    // The value still comes back as C:\evil, so a caller has to look at unexpected before using
    // values.
    EXPECT_EQ(injected.values.at("INSTALL_DIR"), "C:\\evil");
    EXPECT_FALSE(injected.unexpected.empty());
    EXPECT_FALSE(harrow::parse_core_command_line("/KEY=\"open").unexpected.empty());

    // The setup's "/D=" is NSIS's: last, unquoted, spaces and all.
    auto setup = harrow::parse_core_command_line("/S /DATA=\"D:\\x y\" /D=C:\\Program Files\\H ");
    EXPECT_EQ(setup.installDir, "C:\\Program Files\\H ");
    EXPECT_EQ(setup.values.at("DATA"), "D:\\x y");
}

TEST(DemoCoreCommandLine, SkipsTheProgramName) {
    EXPECT_EQ(harrow::arguments_of_command_line("\"C:\\a b\\core.exe\" /S /X=\"1\""), "/S /X=\"1\"");
    EXPECT_EQ(harrow::arguments_of_command_line("core.exe  /S"), "/S");
    EXPECT_EQ(harrow::arguments_of_command_line("core.exe"), "");
    // An unclosed quote makes the whole line the program name, which leaves no arguments.
    EXPECT_EQ(harrow::arguments_of_command_line("\"unclosed /S"), "");
}

TEST(DemoCoreCommandLine, ChoosesItsMode) {
    EXPECT_EQ(demo::choose_mode("/x/harrow-demo-core", "/S /INSTALL_DIR=\"a\""), demo::Mode::Install);
    EXPECT_EQ(demo::choose_mode("/x/harrow-demo-core", "/S /UI_CHILD _?=/a"), demo::Mode::Uninstall);
    // The name can decide by itself: Uninstall.exe needs no arguments, and the launcher's name
    // gives Application despite /S.
    EXPECT_EQ(demo::choose_mode("/x/Uninstall.exe", ""), demo::Mode::Uninstall);
    EXPECT_EQ(demo::choose_mode("/x/Harrow Launcher.exe", "/S"), demo::Mode::Application);
}

}  // namespace
