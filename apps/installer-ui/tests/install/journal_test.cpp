#include <gtest/gtest.h>

#include "install/journal.h"

namespace harrow::install {
namespace {

Plan sample_plan() {
    Plan plan;
    plan.kind = PlanKind::Update;
    plan.steps.push_back(Step{StepKind::MakeFolder, Area::Staging, {}, {}, 0, {}, false, false, {}, 0});
    plan.steps.push_back(Step{StepKind::Place,
                              Area::Install,
                              "资源\\数据 1.bin",
                              "资源\\数据 1.BIN",
                              12,
                              std::string(64, 'a'),
                              true,
                              true,
                              {3, 99},
                              0});
    plan.cleanup.push_back(Step{StepKind::RemoveEmpty, Area::Install, "old", {}, 0, {}, false, false, {}, 0});
    plan.steps.push_back(Step{StepKind::DeleteData, Area::Data, {}, {}, 0, {}, false, false, {}, 1});
    return plan;
}

TEST(Journal, APlanSurvivesItsOwnFormat) {
    Plan plan = sample_plan();
    auto parsed = parse_journal(format_journal(plan));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(format_journal(*parsed), format_journal(plan));
    ASSERT_EQ(parsed->steps.size(), 3u);
    EXPECT_EQ(parsed->steps[1].to, "资源\\数据 1.BIN");
    EXPECT_EQ(parsed->steps[1].id, (FileId{3, 99}));
    EXPECT_TRUE(parsed->steps[1].replace && parsed->steps[1].read_only);

    // The marker's name says how far the steps went, and for which journal.
    for (const Progress& progress : {Progress{"0123456789abcdef", true, 0}, Progress{"0123456789abcdef", false, 12}}) {
        auto parsed = parse_progress_name(progress_name(progress));
        ASSERT_TRUE(parsed) << progress_name(progress);
        EXPECT_EQ(parsed->journal, progress.journal);
        EXPECT_EQ(parsed->committed, progress.committed);
        EXPECT_EQ(parsed->next, progress.next);
    }
    for (const char* name : {".harrow-journal-step", ".harrow-journal-step.0123456789abcdef.", ".harrow-journal",
                             ".harrow-journal-step.0123456789abcdef.07", ".harrow-journal-step.0123.1"}) {
        EXPECT_FALSE(parse_progress_name(name)) << name;
    }
}

// A journal the disk tore or someone edited is refused whole, never read as a shorter plan.
TEST(Journal, TornOrAlteredJournalsAreRefused) {
    const std::string journal = format_journal(sample_plan());
    for (std::size_t cut = 0; cut < journal.size(); ++cut) {
        EXPECT_FALSE(parse_journal(journal.substr(0, cut))) << cut;
    }
    std::string altered = journal;
    altered[altered.find("place")] = 'P';
    EXPECT_FALSE(parse_journal(altered));
}

}  // namespace
}  // namespace harrow::install
