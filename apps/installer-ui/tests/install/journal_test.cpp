/*
 * Checks that a plan written as journal text reads back to the same text, that a progress marker
 * does the same through its file name, and that a cut or altered journal is refused. Both tests
 * start from sample_plan, which mixes several step kinds and areas.
 */
#include <gtest/gtest.h>

#include "install/journal.h"

namespace harrow::install {
namespace {

Step step_of(StepKind kind, Area area, std::string path) {
    Step step;
    step.kind = kind;
    step.area = area;
    step.path = std::move(path);
    return step;
}

// The two hashes differ, so a reader that mixed up sha256 and kept_sha256 would be caught. The
// paths carry a space and non-ASCII characters, and path and to differ just in the case of the
// extension.
Plan sample_plan() {
    Plan plan;
    plan.kind = PlanKind::Update;
    plan.steps.push_back(step_of(StepKind::MakeFolder, Area::Staging, {}));
    Step place = step_of(StepKind::Place, Area::Install, "资源\\数据 1.bin");
    place.to = "资源\\数据 1.BIN";
    place.size = 12;
    place.sha256 = std::string(64, 'a');
    place.read_only = true;
    place.replace = true;
    place.id = {3, 99};
    place.kept_size = 7;
    place.kept_sha256 = std::string(64, 'b');
    plan.steps.push_back(place);
    plan.cleanup.push_back(step_of(StepKind::RemoveEmpty, Area::Install, "old"));
    Step data = step_of(StepKind::DeleteData, Area::Data, {});
    data.data = 1;
    plan.steps.push_back(data);
    return plan;
}

TEST(Journal, APlanSurvivesItsOwnFormat) {
    Plan plan = sample_plan();
    auto parsed = parse_journal(format_journal(plan));
    ASSERT_TRUE(parsed) << parsed.error();
    // Comparing text cannot show a field that the format leaves out, so the checks below look at
    // some fields themselves.
    EXPECT_EQ(format_journal(*parsed), format_journal(plan));
    ASSERT_EQ(parsed->steps.size(), 3u);
    EXPECT_EQ(parsed->steps[1].to, "资源\\数据 1.BIN");
    EXPECT_EQ(parsed->steps[1].id, (FileId{3, 99}));
    EXPECT_TRUE(parsed->steps[1].replace && parsed->steps[1].read_only);
    EXPECT_EQ(parsed->steps[1].kept_sha256, std::string(64, 'b'));

    // The marker's name says how far the steps went, and for which journal.
    for (const Progress& progress : {Progress{"0123456789abcdef", true, 0}, Progress{"0123456789abcdef", false, 12}}) {
        auto parsed = parse_progress_name(progress_name(progress));
        ASSERT_TRUE(parsed) << progress_name(progress);
        EXPECT_EQ(parsed->journal, progress.journal);
        EXPECT_EQ(parsed->committed, progress.committed);
        EXPECT_EQ(parsed->next, progress.next);
    }
    // Refused in turn: no tail, a journal without a step number, a name without the step part, a
    // number with a leading zero, and a journal of 4 digits instead of 16.
    for (const char* name : {".harrow-journal-step", ".harrow-journal-step.0123456789abcdef.", ".harrow-journal",
                             ".harrow-journal-step.0123456789abcdef.07", ".harrow-journal-step.0123.1"}) {
        EXPECT_FALSE(parse_progress_name(name)) << name;
    }
}

// A journal the disk tore or someone edited is refused whole, never read as a shorter plan.
TEST(Journal, TornOrAlteredJournalsAreRefused) {
    const std::string journal = format_journal(sample_plan());
    // Runs from the empty text up to the text that lacks just its last byte.
    for (std::size_t cut = 0; cut < journal.size(); ++cut) {
        EXPECT_FALSE(parse_journal(journal.substr(0, cut))) << cut;
    }
    std::string altered = journal;
    // Needs the word in the text: find would otherwise give npos, which is no index. The length
    // stays the same, so just the content differs.
    altered[altered.find("place")] = 'P';
    EXPECT_FALSE(parse_journal(altered));
    // Sealed again, so the sum matches: a path out of the folder is still refused.
    Plan escaping = sample_plan();
    escaping.steps[1].path = "..\\..\\Windows\\system32\\x.dll";
    EXPECT_FALSE(parse_journal(format_journal(escaping)));
}

}  // namespace
}  // namespace harrow::install
