// Records of earlier versions verify: every record of tests/golden (made by the version its folder
// names, with the rosters and rules beside it) verifies 一致 with its own rules and with the rules file
// it was made with. And the balanced division of the template roster for a few draw numbers, known
// by its result's fingerprint: a change in what a draw number divides into turns every earlier
// record 不一致, which these answers catch before any record does.

#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/CliSupport.h"
#include "record/DivisionRecord.h"
#include "record/Fingerprints.h"

namespace quorvel::batch {
namespace {

using namespace testing;

fs::path goldenFolder() {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    EXPECT_NE(source, nullptr) << "QUORVEL_SOURCE_DIR is not set";
    return fs::path(source == nullptr ? "." : source) / "tests" / "golden";
}

struct GoldenCase {
    fs::path record, roster, rules;  // rules: the file it was made with, empty for none
};

// cases.tsv of a format's folder: record, roster, rules file (or -), one case a line after the titles.
std::vector<GoldenCase> casesOf(const fs::path& folder) {
    std::vector<GoldenCase> cases;
    const std::vector<std::string> rows = lines(fileBytes(folder / "cases.tsv"));
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const std::vector<std::string> cells = fields(rows[row]);
        EXPECT_EQ(cells.size(), 3u) << rows[row];
        if (cells.size() == 3) {
            cases.push_back({folder / cells[0], folder / cells[1], cells[2] == "-" ? fs::path() : folder / cells[2]});
        }
    }
    return cases;
}

TEST(GoldenRecords, everyRecordOfEveryEarlierFormatVerifies) {
    TempDir dir;
    std::size_t verified = 0;
    for (const char* format : {"format-1", "format-2"}) {
        for (const GoldenCase& c : casesOf(goldenFolder() / format)) {
            ASSERT_TRUE(fs::is_regular_file(c.record)) << c.record;
            std::vector<std::vector<std::string>> runs = {{}};
            if (!c.rules.empty()) {
                runs.push_back({"--overrides", c.rules.string()});
            }
            for (const auto& more : runs) {
                std::vector<std::string> arguments = {"verify", c.record.string(), "--roster", c.roster.string()};
                arguments.insert(arguments.end(), more.begin(), more.end());
                const CliRun run = runCli(arguments, dir.path() / "program");
                EXPECT_EQ(run.status, 0) << c.record << ": " << run.out << run.err;
                const auto said = lines(run.out);
                EXPECT_FALSE(said.empty() || said.back() != "一致") << c.record << ": " << run.out;
                // A record from before the seal says it has none; one with a seal, that it fits.
                const bool sealed = std::string_view(format) != "format-1";
                EXPECT_NE(run.out.find(sealed ? "（与记录内容相符）\n" : "\n记录指纹：无（格式1的记录没有记录指纹）\n"),
                          std::string::npos)
                    << run.out;
                ++verified;
            }
        }
    }
    EXPECT_GT(verified, 0u) << "no golden record found under " << goldenFolder();
}

// The template roster divided by the balanced division into five classes without rules, for draw
// numbers 0, 1, 20260901 and 2^64-1, and without one: the result's fingerprint of each.
TEST(KnownAnswers, balancedDivisionOfTheTemplateForADrawNumber) {
    TempDir dir;
    const std::string noRules = noRulesFile(dir.path());
    const struct {
        const char* draw;  // nullptr: no draw number
        const char* fingerprint;
    } cases[] = {
        {nullptr, "ef5f29ed 36e88ef5 62021835 3e375dd4 3de8044a 6f4de98d e524bbda e4807185"},
        {"0", "89b8cdcd 5cce37d3 f853c786 44bbdcf1 fd381fed d8bf3f84 b4a34ec8 5d646133"},
        {"1", "22a6ada7 e5fb7eea be035a8b 27b9d1f0 44169104 cb1031e7 07cec7b4 f1fb66b8"},
        {"20260901", "b1f0abc3 65dce726 8d035688 2b945efc 7ffac5c6 743e2678 dcd355fe 96215a0d"},
        {"18446744073709551615", "04e1f2ff 0518b7c5 e146eabf f1bedecf 623e7039 1d06e368 2fe72594 78cfd5eb"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"divide",
                                              "--data-dir",
                                              (dir.path() / "data").string(),
                                              "--overrides",
                                              noRules,
                                              "--classes",
                                              "5",
                                              "--method",
                                              "balanced",
                                              "--record",
                                              (dir.path() / "r.txt").string()};
        if (c.draw != nullptr) {
            arguments.insert(arguments.end(), {"--draw", c.draw});
        }
        const CliRun run = runCli(arguments, dir.path() / "program");
        ASSERT_EQ(run.status, 0) << run.err;
        const record::ParsedRecord parsed = record::parseRecord(fileBytes(dir.path() / "r.txt"));
        ASSERT_TRUE(parsed.record) << parsed.error;
        std::string error;
        EXPECT_EQ(record::fingerprintOf(record::resultCanonicalForm(parsed.record->result), error).value_or(error),
                  c.fingerprint)
            << "draw number " << (c.draw ? c.draw : "none");
        EXPECT_EQ(parsed.record->resultFingerprint, c.fingerprint);
    }
}

}  // namespace
}  // namespace quorvel::batch
