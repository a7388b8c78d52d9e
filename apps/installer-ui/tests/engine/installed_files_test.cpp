/*
 * Exercises the list of installed files: its text format, the folders and the swap plan derived
 * from it, the progress steps and the SHA-256 digest. The format is tested by a round trip and
 * then by a table of texts that must each be refused. The folder and swap tests pass FileList
 * values in directly and compare whole result vectors, so order and spelling count as well as
 * content. The progress tests go through the reports helper, which feeds pieces of work and
 * gathers the values that come out.
 */
#include <gtest/gtest.h>

#include "engine/installed_files.h"
#include "engine/sha256.h"

namespace harrow {
namespace {

// Sixty-four lower-case hex digits, the form the parser accepts; 63 digits or capitals are refused
// below.
const std::string kHash(64, 'a');

TEST(InstalledFiles, ListSurvivesItsOwnFormat) {
    // The entries cover the edges: a space in a name, size 0, non-ASCII folders, and 2^64 - 1, the
    // largest size that fits in 64 bits.
    FileList files = {{"Harrow Launcher.exe", 1234, kHash},
                      {"resources\\locales\\zh-CN.txt", 0, std::string(64, '0')},
                      {"资源\\数据 1.bin", 18446744073709551615ull, kHash}};
    auto parsed = parse_file_list(format_file_list(files));
    ASSERT_TRUE(parsed) << parsed.error();
    // Has to stop the test on a mismatch, because the loop indexes parsed by the length of files.
    ASSERT_EQ(parsed->size(), 3u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ((*parsed)[i].path, files[i].path);
        EXPECT_EQ((*parsed)[i].size, files[i].size);
        EXPECT_EQ((*parsed)[i].sha256, files[i].sha256);
    }
    // A list with no entries is valid once it has its header and end line, unlike the empty text
    // refused in the next test.
    auto empty = parse_file_list(format_file_list({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// A list is what a removal deletes through: anything short of a whole, well-formed list of paths
// inside the installation directory is refused, never read as a shorter or wider one.
TEST(InstalledFiles, DamagedOrHostileListsAreRefused) {
    const std::string header = "harrow installed files 1\n";
    const std::string line = kHash + " 3 a.txt\n";
    // Each text is meant to break one rule, with the rest well formed. The repeated file carries a
    // matching "end 2", so the count cannot be the reason for its refusal, and the oversized
    // number is 2^64, one more than the size that survives the round trip.
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"unknown header", "harrow installed files 2\n" + line + "end 1\n"},
        {"cut before the end line", header + line},
        {"cut inside a line", header + kHash + " 3 a.t"},
        {"end count disagrees", header + line + "end 2\n"},
        {"text after the end", header + line + "end 1\n" + line},
        {"no size", header + kHash + " a.txt\nend 1\n"},
        {"size with a sign", header + kHash + " +3 a.txt\nend 1\n"},
        {"size too large", header + kHash + " 18446744073709551616 a.txt\nend 1\n"},
        {"short hash", header + std::string(63, 'a') + " 3 a.txt\nend 1\n"},
        {"upper-case hash", header + std::string(64, 'A') + " 3 a.txt\nend 1\n"},
        {"parent step", header + kHash + " 3 ..\\..\\Windows\\system.ini\nend 1\n"},
        {"inner parent step", header + kHash + " 3 a\\..\\..\\b\nend 1\n"},
        {"absolute", header + kHash + " 3 C:\\Windows\\x\nend 1\n"},
        {"rooted", header + kHash + " 3 \\Windows\\x\nend 1\n"},
        {"share", header + kHash + " 3 \\\\server\\share\\x\nend 1\n"},
        {"stream", header + kHash + " 3 a.txt:secret\nend 1\n"},
        {"forward slash", header + kHash + " 3 a/../../x\nend 1\n"},
        {"empty component", header + kHash + " 3 a\\\\b\nend 1\n"},
        {"trailing dot", header + kHash + " 3 a.\nend 1\n"},
        {"device", header + kHash + " 3 sub\\nul.txt\nend 1\n"},
        {"empty path", header + kHash + " 3 \nend 1\n"},
        {"same file twice, other case", header + line + kHash + " 3 A.TXT\nend 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(parse_file_list(c.text));
    }
}

TEST(InstalledFiles, FoldersComeDeepestFirstAndOnce) {
    // a\b\c\x yields a\b\c, a\b and a. A\B\w adds nothing, since case is ignored and the first
    // spelling stays, and top lies in no folder. Children must precede parents because a folder
    // can be removed only once it is empty.
    FileList files = {
        {"a\\b\\c\\x", 1, kHash}, {"a\\y", 1, kHash}, {"d\\z", 1, kHash}, {"A\\B\\w", 1, kHash}, {"top", 1, kHash}};
    EXPECT_EQ(folders_of(files), (std::vector<std::string>{"a\\b\\c", "a\\b", "a", "d"}));
}

TEST(InstalledFiles, SwapPlanNamesNewAndDroppedFilesIgnoringCase) {
    FileList installed = {{"Harrow Launcher.exe", 1, kHash}, {"old.dll", 1, kHash}, {"Res\\a.txt", 1, kHash}};
    FileList incoming = {{"Harrow Launcher.exe", 2, kHash}, {"res\\A.txt", 1, kHash}, {"new\\b.txt", 1, kHash}};
    // park holds all the installed files in their installed spelling, including those the new
    // version replaces. Res\a.txt and res\A.txt count as one file, so it is neither dropped nor
    // added.
    SwapPlan plan = plan_swap(installed, incoming);
    EXPECT_EQ(plan.park, (std::vector<std::string>{"Harrow Launcher.exe", "old.dll", "Res\\a.txt"}));
    EXPECT_EQ(plan.dropped, (std::vector<std::string>{"old.dll"}));
    EXPECT_EQ(plan.added, (std::vector<std::string>{"new\\b.txt"}));
}

// Takes steps by value, so the caller's object is not advanced. Pieces that produce no report
// leave no trace in the result.
std::vector<int> reports(ProgressSteps steps, const std::vector<std::uint64_t>& pieces) {
    std::vector<int> values;
    for (std::uint64_t piece : pieces) {
        if (auto value = steps.advance(piece)) values.push_back(*value);
    }
    return values;
}

TEST(InstalledFiles, ProgressMovesInFiftiethsAndEndsAtItsTop) {
    // 1,000 one-byte files: a report every 20, the last one exactly at the top of the range.
    std::vector<int> values = reports(ProgressSteps(1000, 26, 56), std::vector<std::uint64_t>(1000, 1));
    ASSERT_EQ(values.size(), 50u);
    // The first report comes after 20 of 1,000 bytes: 26 + 30 * 0.02 = 26.6, cut to 26. Fifty
    // reports share the 31 whole numbers from 26 to 56, so neighbours may repeat and the order
    // check allows equal values.
    EXPECT_EQ(values.front(), 26);
    EXPECT_EQ(values.back(), 56);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // One file larger than a fiftieth reports at once; an empty piece of work reports nothing more.
    EXPECT_EQ(reports(ProgressSteps(100, 0, 100), {1, 60, 0, 39, 0}), (std::vector<int>{61, 100}));
    // Nothing to do: the top at once, once.
    EXPECT_EQ(reports(ProgressSteps(0, 26, 56), {0, 0}), (std::vector<int>{56}));
    // More work than announced cannot pass the top.
    EXPECT_EQ(reports(ProgressSteps(10, 0, 10), {25, 5}), (std::vector<int>{10}));
    // Sizes near the top of 64 bits neither overflow nor stall.
    const std::uint64_t huge = 50ull << 58;
    // huge is 50 * 2^58, just under 2^64. The second piece would bring the sum to 75 * 2^58, which
    // wraps in 64 bits, yet the report must be the top, 50.
    EXPECT_EQ(reports(ProgressSteps(huge, 0, 50), {huge / 2, huge}), (std::vector<int>{25, 50}));
}

// The published test vectors, and the same data fed in pieces that straddle the 64-byte blocks.
TEST(InstalledFiles, Sha256MatchesTheStandardInAnyPieces) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message is 56 bytes long, so the padding byte and the 8-byte length no longer fit in
    // its 64-byte block and a second block is needed.
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1000000, 'a');
    // Pieces of 1 and 37 bytes leave partly filled blocks between updates, 64 is exactly one
    // block, and 4096 covers many blocks in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{37}, std::size_t{64}, std::size_t{4096}}) {
        Sha256 hash;
        for (std::size_t at = 0; at < million.size(); at += piece) {
            // The minimum shortens the last piece: at 37 bytes, 27,027 pieces cover 999,999 bytes
            // and one byte remains.
            hash.update(million.data() + at, std::min(piece, million.size() - at));
        }
        EXPECT_EQ(hash.hex_digest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0") << piece;
    }
}

}  // namespace
}  // namespace harrow
