// A division others can check: divide --record writes what verify divides again and compares; every
// kind of tampering is caught with its own words; the head-teacher draw; fingerprint ROSTER; and the
// plain path's standard output stays what it was without the new options.

#include <gtest/gtest.h>

#include <set>

#include "cli/CliSupport.h"
#include "record/DivisionRecord.h"
#include "record/Fingerprints.h"
#include "record/TeacherDraw.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// The template roster as a file, a data folder, rules files, and runs of the commands against them.
class Office {
public:
    Office() {
        writeFile(noRules, "");
        writeFile(rules, "[zd]\na=010\na1=2\nb=020\nb1=3\n[together]\ng1=001,002,003\n[apart]\nx=004,005\n");
        const CliRun first = divide({"--classes", "2"});
        EXPECT_EQ(first.status, 0) << first.err;
        fs::copy_file(data() / u8"学生名册模板.xls", roster);
    }
    CliRun divide(std::vector<std::string> arguments, const fs::path& rulesFile = {}) {
        arguments.insert(arguments.begin(), {"divide", "--data-dir", data().string(), "--overrides",
                                             (rulesFile.empty() ? noRules : rulesFile).string()});
        return runCli(arguments, m_dir.path() / "program");
    }
    CliRun verify(const fs::path& record, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"verify", record.string(), "--roster", roster.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCli(arguments, m_dir.path() / "program");
    }
    fs::path data() const { return m_dir.path() / "data"; }
    fs::path file(const std::string& name) const { return m_dir.path() / name; }

private:
    TempDir m_dir;

public:
    fs::path noRules = m_dir.path() / "none.ini";
    fs::path rules = m_dir.path() / "rules.ini";
    fs::path roster = m_dir.path() / "roster.xls";
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Record, aPlainAndABalancedDivisionWithRulesAndADrawVerify) {
    Office office;
    const CliRun plain =
        office.divide({office.roster.string(), "--classes", "4", "--record", office.file("plain.txt").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const CliRun balanced =
        office.divide({office.roster.string(), "--classes", "5", "--method", "balanced", "--draw", "20260901", "--move",
                       "030=1", "--record", office.file("balanced.txt").string()},
                      office.rules);
    ASSERT_EQ(balanced.status, 0) << balanced.err;
    const std::string text = fileBytes(office.file("balanced.txt"));
    EXPECT_NE(text.find("规则\t指定班级\ta\t010\t2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("规则\t同班\tg1\t001\t002\t003\n"), std::string::npos) << text;
    EXPECT_NE(text.find("摇号号码\t20260901\n"), std::string::npos) << text;
    EXPECT_NE(text.find("学生\t030\t1\n"), std::string::npos) << "the move is in the result";

    for (const auto& [record, more] : {std::pair{"plain.txt", std::vector<std::string>{}},
                                       {"balanced.txt", {}},
                                       {"balanced.txt", {"--overrides", office.rules.string()}}}) {
        const CliRun verified = office.verify(office.file(record), more);
        EXPECT_EQ(verified.status, 0) << record << ": " << verified.out << verified.err;
        EXPECT_EQ(verified.out, "一致\n") << record;
    }
    EXPECT_EQ(fileBytes(office.data() / "fenban.edb").empty(), false);
}

TEST(Record, theRecordNamesTheFingerprintsThatDivideTells) {
    Office office;
    const CliRun run =
        office.divide({office.roster.string(), "--classes", "3", "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const record::ParsedRecord parsed = record::parseRecord(fileBytes(office.file("r.txt")));
    ASSERT_TRUE(parsed.record) << parsed.error;
    EXPECT_NE(run.err.find("名册指纹：" + parsed.record->rosterFingerprint + "（200人）\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("规则指纹：" + parsed.record->rulesFingerprint + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(parsed.record->result.size(), 200u);
    EXPECT_EQ(parsed.record->rules, std::vector<std::vector<std::string>>{});

    const CliRun fingerprint = runCli({"fingerprint", office.roster.string()}, office.file("program"));
    ASSERT_EQ(fingerprint.status, 0) << fingerprint.err;
    EXPECT_EQ(fingerprint.out, "名册指纹：" + parsed.record->rosterFingerprint + "\n名册人数：200\n");
}

struct TamperCase {
    const char* name;
    std::string (*tamper)(const std::string& record);
    const char* said;  // in the one line after 不一致：
};

// A record whose list is edited and its result fingerprint taken again, as a careful forger would.
std::string withClassChangedAndRefingerprinted(const std::string& text) {
    record::ParsedRecord parsed = record::parseRecord(text);
    EXPECT_TRUE(parsed.record) << parsed.error;
    record::DivisionRecord edited = *parsed.record;
    edited.result[41].classNumber = edited.result[41].classNumber % 4 + 1;
    std::string error;
    edited.resultFingerprint = record::fingerprintOf(record::resultCanonicalForm(edited.result), error).value_or("");
    return record::recordText(edited);
}

// The record with student 042 moved to the next class of four in its list, nothing else changed.
std::string withClassChanged(const std::string& text) {
    const std::size_t at = text.find("学生\t042\t");
    EXPECT_NE(at, std::string::npos);
    std::string edited = text;
    char& classDigit = edited[at + std::string("学生\t042\t").size()];
    classDigit = static_cast<char>('1' + (classDigit - '1' + 1) % 4);
    return edited;
}

std::string withFingerprintDigitChanged(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + "\t");
    EXPECT_NE(at, std::string::npos);
    std::string edited = text;
    char& digit = edited[at + key.size() + 1];
    digit = digit == '0' ? '1' : '0';
    return edited;
}

TEST(Record, everyTamperingIsCaughtWithItsWords) {
    Office office;
    const CliRun run =
        office.divide({office.roster.string(), "--classes", "4", "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string original = fileBytes(office.file("r.txt"));
    const std::vector<TamperCase> cases = {
        {"one class in the list", withClassChanged, "result fingerprint does not fit its own list"},
        {"one class, fingerprint taken again", withClassChangedAndRefingerprinted, "学号 042 is in class"},
        {"a digit of the roster's fingerprint",
         [](const std::string& t) { return withFingerprintDigitChanged(t, "名册指纹"); },
         "the roster's fingerprint differs"},
        {"a digit of the rules' fingerprint",
         [](const std::string& t) { return withFingerprintDigitChanged(t, "规则指纹"); },
         "rules fingerprint does not fit"},
        {"a digit of the result's fingerprint",
         [](const std::string& t) { return withFingerprintDigitChanged(t, "结果指纹"); },
         "result fingerprint does not fit"},
        {"a rule added with its fingerprint kept",
         [](const std::string& t) { return replaced(t, "规则\t无规则\n", "规则\t指定班级\ta\t001\t4\n"); },
         "rules fingerprint does not fit"},
        {"another class count", [](const std::string& t) { return replaced(t, "班级数\t4\n", "班级数\t5\n"); },
         "is in class"},
    };
    for (const TamperCase& c : cases) {
        writeFile(office.file("edited.txt"), c.tamper(original));
        const CliRun verified = office.verify(office.file("edited.txt"));
        EXPECT_EQ(verified.status, 1) << c.name << ": " << verified.out << verified.err;
        EXPECT_TRUE(verified.out.starts_with("不一致：")) << c.name << ": " << verified.out;
        EXPECT_NE(verified.out.find(c.said), std::string::npos) << c.name << ": " << verified.out;
        EXPECT_EQ(lines(verified.out).size(), 1u) << c.name;
    }
}

TEST(Record, anotherRosterOrOtherRulesDiffer) {
    Office office;
    const CliRun run =
        office.divide({office.roster.string(), "--classes", "4", "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const CliRun otherRules = office.verify(office.file("r.txt"), {"--overrides", office.rules.string()});
    EXPECT_EQ(otherRules.status, 1) << otherRules.err;
    EXPECT_TRUE(otherRules.out.starts_with("不一致：the rules' fingerprint differs")) << otherRules.out;

    writeRoster(office.roster, {{"001", "张三", "男", "90", "80", "170"}, {"002", "李四", "女", "85", "95", "180"}});
    const CliRun otherRoster = office.verify(office.file("r.txt"));
    EXPECT_EQ(otherRoster.status, 1) << otherRoster.err;
    EXPECT_TRUE(otherRoster.out.starts_with("不一致：the roster's fingerprint differs")) << otherRoster.out;
    EXPECT_NE(otherRoster.out.find("(200 rows) in the record"), std::string::npos) << otherRoster.out;
}

TEST(Record, aNewerFormatOrADamagedRecordIsRefused) {
    Office office;
    const CliRun run = office.divide({office.roster.string(), "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    writeFile(office.file("newer.txt"),
              replaced(fileBytes(office.file("r.txt")), "分班记录格式\t1\n", "分班记录格式\t2\n"));
    const CliRun newer = office.verify(office.file("newer.txt"));
    EXPECT_EQ(newer.status, kUsage);
    EXPECT_EQ(newer.out, "");
    EXPECT_NE(newer.err.find("format version 2"), std::string::npos) << newer.err;
    EXPECT_EQ(lines(newer.err).size(), 1u) << newer.err;

    writeFile(office.file("notes.txt"), "学号\t班级\n001\t1\n");
    for (const char* name : {"notes.txt", "absent.txt"}) {
        const CliRun refused = office.verify(office.file(name));
        EXPECT_EQ(refused.status, kFailure) << name;
        EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
    }
}

TEST(Record, aRecordThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
    Office office;
    const CliRun run =
        office.divide({office.roster.string(), "--record", (office.file("no-such-folder") / "r.txt").string()});
    EXPECT_EQ(run.status, kFailure);
    EXPECT_NE(run.err.find("no-such-folder"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(office.file("no-such-folder")));
}

TEST(TeacherDrawCli, isInTheSummaryAndTheRecordAndVerifies) {
    Office office;
    writeFile(office.file("teachers.txt"), "张老师\n王老师\n李老师\n");
    const std::vector<std::string> divide = {
        office.roster.string(), "--classes", "3", "--teachers", office.file("teachers.txt").string(),
        "--teacher-draw",       "42"};
    auto withRecord = divide;
    withRecord.insert(withRecord.end(), {"--record", office.file("r.txt").string()});
    const CliRun drawn = office.divide(withRecord);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const CliRun again = office.divide(divide);
    EXPECT_EQ(again.out, drawn.out) << "the same number, the same teachers";
    const CliRun plain = office.divide({office.roster.string(), "--classes", "3"});
    const auto summary = blocks(drawn.out).summary;
    ASSERT_EQ(summary.size(), blocks(plain.out).summary.size() + 1);
    EXPECT_TRUE(summary.back().starts_with("班主任：1班 ")) << summary.back();
    for (const char* teacher : {"张老师", "王老师", "李老师"}) {
        EXPECT_NE(summary.back().find(teacher), std::string::npos) << summary.back();
    }
    EXPECT_EQ(blocks(drawn.out).division, blocks(plain.out).division);

    std::set<std::string> teacherLines;
    for (const std::string number : {"1", "2", "3", "4", "5", "6"}) {
        auto arguments = divide;
        arguments.back() = number;
        teacherLines.insert(blocks(office.divide(arguments).out).summary.back());
    }
    EXPECT_GE(teacherLines.size(), 3u) << "other numbers, other teachers";

    EXPECT_EQ(office.verify(office.file("r.txt")).out, "一致\n");
    // Another number that gives these teachers other classes, recorded beside the assignment of 42.
    std::uint64_t otherNumber = 43;
    const std::vector<std::string> names = {"张老师", "王老师", "李老师"};
    while (record::drawTeachers(names, otherNumber) == record::drawTeachers(names, 42)) {
        ++otherNumber;
    }
    writeFile(office.file("edited.txt"), replaced(fileBytes(office.file("r.txt")), "班主任抽签号码\t42\n",
                                                  "班主任抽签号码\t" + std::to_string(otherNumber) + "\n"));
    const CliRun edited = office.verify(office.file("edited.txt"));
    EXPECT_EQ(edited.status, 1);
    EXPECT_NE(edited.out.find("head teacher"), std::string::npos) << edited.out;
}

TEST(TeacherDrawCli, aListThatDoesNotFitTheClassesIsRefusedBeforeDividing) {
    Office office;
    writeFile(office.file("two.txt"), "张老师\n王老师\n");
    const std::string tablesBefore = fileBytes(office.data() / "fenban.edb");
    const CliRun refused =
        office.divide({office.roster.string(), "--classes", "3", "--teachers", office.file("two.txt").string(),
                       "--teacher-draw", "1", "--record", office.file("r.txt").string()});
    EXPECT_EQ(refused.status, kFailure);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "quorvel-cli: --teachers names 2 teacher(s) for 3 classes; one per class is needed, nothing divided\n");
    EXPECT_FALSE(fs::exists(office.file("r.txt")));
    EXPECT_EQ(fileBytes(office.data() / "fenban.edb"), tablesBefore);
}

TEST(PublicListCli, isWrittenMaskedAndLeavesTheOutputAsItWas) {
    Office office;
    const CliRun plain = office.divide({office.roster.string(), "--classes", "4"});
    const CliRun posted = office.divide({office.roster.string(), "--classes", "4", "--public-list",
                                         office.file("公示.xlsx").string(), "--mask", "name,number"});
    ASSERT_EQ(posted.status, 0) << posted.err;
    EXPECT_EQ(posted.out, plain.out);
    const CliRun read =
        runCli({"read", office.file("公示.xlsx").string(), "--sheet", "公示名单"}, office.file("program"));
    ASSERT_EQ(read.status, 0) << read.err;
    const auto rows = lines(read.out);
    ASSERT_GE(rows.size(), 205u);
    EXPECT_EQ(rows[0], "学号\t姓名\t班级");
    EXPECT_EQ(fields(rows[1])[0], "0*1");
    const auto division = blocks(plain.out).division;
    for (std::size_t row = 1; row < division.size(); ++row) {  // after the titles
        const std::string& line = division[row];
        if (fields(line)[0] == "001") {
            EXPECT_EQ(fields(rows[1])[2], fields(line)[6]) << "student 001's class";
        }
        const std::string name = fields(line)[1];
        EXPECT_EQ(read.out.find("\t" + name + "\t"), std::string::npos) << name << " is shown unmasked";
    }
    EXPECT_NE(read.out.find("名册指纹："), std::string::npos);
}

TEST(RecordOptions, leaveThePlainOutputByteForByte) {
    Office office;
    const CliRun plain = office.divide({office.roster.string(), "--classes", "4", "--view", "2"});
    const CliRun recorded = office.divide(
        {office.roster.string(), "--classes", "4", "--view", "2", "--record", office.file("r.txt").string()});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.out, plain.out);
    EXPECT_EQ(recorded.err, plain.err);
}

}  // namespace
}  // namespace quorvel::batch
