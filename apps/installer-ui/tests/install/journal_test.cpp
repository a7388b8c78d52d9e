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

    auto progress = parse_progress(format_progress({"abc", true, 7}));
    ASSERT_TRUE(progress) << progress.error();
    EXPECT_EQ(progress->journal, "abc");
    EXPECT_TRUE(progress->committed);
    EXPECT_EQ(progress->next, 7u);
}

// A record the disk tore or someone edited is refused whole, never read as a shorter plan.
TEST(Journal, TornOrAlteredRecordsAreRefused) {
    const std::string journal = format_journal(sample_plan());
    const std::string progress = format_progress({"abc", false, 2});
    for (std::size_t cut = 0; cut < journal.size(); ++cut) {
        EXPECT_FALSE(parse_journal(journal.substr(0, cut))) << cut;
    }
    for (std::size_t cut = 0; cut < progress.size(); ++cut) {
        EXPECT_FALSE(parse_progress(progress.substr(0, cut))) << cut;
    }
    std::string altered = journal;
    altered[altered.find("place")] = 'P';
    EXPECT_FALSE(parse_journal(altered));
    altered = progress;
    altered[altered.find("running 2") + 8] = '9';
    EXPECT_FALSE(parse_progress(altered));
}

}  // namespace
}  // namespace harrow::install
