// A division others can check: divide --record writes a sealed record that verify divides again and
// compares, saying line by line what it checked; every kind of tampering, with the fingerprints and the
// seal taken again as a careful forger would, is caught in plain words; a record held to the draw
// number, seal and teachers announced; the head-teacher draw; fingerprint ROSTER; the plain path's
// standard output as it was.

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
    // The first divide is given no roster; the constructor counts on it to leave the template
    // 学生名册模板.xls in the data folder, and copies that file out as the roster. The empty rules file
    // has to be written before it, since divide() names that file whenever the caller gives no
    // other.
    Office() {
        writeFile(noRules, "");
        // Four rules in all: two locks (010 to class 2, 020 to class 3), one group kept together
        // and one pair kept apart. The first test expects this count as 4条规则, and lock a as the
        // record line with 010 and 2, so a change here changes those expectations too.
        writeFile(rules, "[zd]\na=010\na1=2\nb=020\nb1=3\n[together]\ng1=001,002,003\n[apart]\nx=004,005\n");
        // Four names, because a teacher draw needs one teacher per class and the tests using this
        // list divide into four classes. 张老师 must stay first: the tampering cases rename
        // teacherList[0] and expect that name back in verify's answer.
        writeFile(teachers, "张老师\n王老师\n李老师\n赵老师\n");
        const CliRun first = divide({"--classes", "2"});
        EXPECT_EQ(first.status, 0) << first.err;
        fs::copy_file(data() / u8"学生名册模板.xls", roster);
    }
    // The common options go in front of the caller's, and --overrides is passed on every run, with
    // the empty file by default. Otherwise a rules file belonging to whoever runs the tests could
    // change the division.
    CliRun divide(std::vector<std::string> arguments, const fs::path& rulesFile = {}) {
        arguments.insert(arguments.begin(), {"divide", "--data-dir", data().string(), "--overrides",
                                             (rulesFile.empty() ? noRules : rulesFile).string()});
        return runCli(arguments, m_dir.path() / "program");
    }
    // Neither a data folder nor a rules file is passed, so verify has to manage with the record
    // and the roster. A test that wants the rules, draw number, seal or teachers held against
    // something announced adds those options through `more`.
    CliRun verify(const fs::path& record, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"verify", record.string(), "--roster", roster.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCli(arguments, m_dir.path() / "program");
    }
    fs::path data() const { return m_dir.path() / "data"; }
    fs::path file(const std::string& name) const { return m_dir.path() / name; }

private:
    // Declared before the paths below because members are initialised in the order of declaration
    // and each of those paths is built from this one. Moving it after them would make them read a
    // folder not yet constructed.
    TempDir m_dir;

public:
    fs::path noRules = m_dir.path() / "none.ini";
    fs::path rules = m_dir.path() / "rules.ini";
    fs::path teachers = m_dir.path() / "teachers.txt";
    fs::path roster = m_dir.path() / "roster.xls";
};

// Changes the first occurrence alone. When `from` is missing the test is marked as failed and the
// text comes back unchanged; EXPECT is used because gtest's ASSERT macros can't return from a
// function that has a value to give.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// verify puts its verdict on the last line, 一致 or 不一致 with the reason. Empty output gives an empty
// string, so a run that printed nothing fails the comparison instead of calling back() on an empty
// list.
std::string lastLine(const std::string& out) {
    const auto all = lines(out);
    return all.empty() ? "" : all.back();
}

// A text that can't be parsed marks the test as failed with the parser's error and yields an empty
// record, so the caller goes on with empty fields. Code that indexes into result or teachers
// therefore relies on the parse having succeeded.
record::DivisionRecord parsed(const std::string& text) {
    const record::ParsedRecord read = record::parseRecord(text);
    EXPECT_TRUE(read.record) << read.error;
    return read.record.value_or(record::DivisionRecord{});
}

// On failure the error text stands where the fingerprint would, so the reason turns up in whatever
// comparison or record the value goes into.
std::string fingerprintOf(const std::string& form) {
    std::string error;
    return record::fingerprintOf(form, error).value_or(error);
}

// The record's text after `edit`, its seal taken again (and with `refingerprint` its result's and
// teacher list's fingerprints too), as a forger who knows the format would.
std::string resealed(const std::string& text, void (*edit)(record::DivisionRecord&), bool refingerprint) {
    record::DivisionRecord made = parsed(text);
    edit(made);
    // Only the result's fingerprint is taken again here. Those of the rules and the roster keep
    // their old values for both settings of the flag, which the cases with an added rule and a
    // changed roster digit depend on.
    if (refingerprint) {
        made.resultFingerprint = fingerprintOf(record::resultCanonicalForm(made.result));
    }
    std::string error;
    // Kept aside because sealRecord also takes the teacher list's fingerprint again. Without
    // refingerprint the old one is put back below, so that a changed list still stands beside the
    // fingerprint of the original list.
    const std::string listPrint = made.teacherListFingerprint;
    EXPECT_TRUE(record::sealRecord(made, error)) << error;
    if (!refingerprint && !listPrint.empty()) {
        made.teacherListFingerprint = listPrint;
        // The seal is the fingerprint of the record's body, and the body has just changed with the
        // old list fingerprint put back. Taken any earlier, the seal would not match, and verify
        // would stop at the seal instead of reaching the difference the case is about.
        made.seal = fingerprintOf(record::recordBody(made));
    }
    return record::recordText(made);
}

TEST(Record, aPlainAndABalancedDivisionWithRulesAndADrawVerifySayingWhatWasChecked) {
    Office office;
    const CliRun plain =
        office.divide({office.roster.string(), "--classes", "4", "--record", office.file("plain.txt").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Uses every kind of input a record has to carry: rules from a file, a draw number, a move
    // made by hand, a teacher list and a teacher draw. Leaving one out would drop its line from
    // the expected report below.
    const CliRun balanced = office.divide({office.roster.string(), "--classes", "4", "--method", "balanced", "--draw",
                                           "20260901", "--move", "030=1", "--teachers", office.teachers.string(),
                                           "--teacher-draw", "42", "--record", office.file("balanced.txt").string()},
                                          office.rules);
    ASSERT_EQ(balanced.status, 0) << balanced.err;
    const std::string text = fileBytes(office.file("balanced.txt"));
    EXPECT_TRUE(text.starts_with("分班记录格式\t2\n")) << text;
    EXPECT_NE(text.find("规则\t指定班级\ta\t010\t2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("摇号号码\t20260901\n"), std::string::npos) << text;
    EXPECT_NE(text.find("学生\t030\t1\n"), std::string::npos) << "the move is in the result";
    const record::DivisionRecord made = parsed(text);
    // The seal must be the very last line, since it is taken over the body that comes before it.
    // The same value has to appear on divide's standard error, where the office reads it in order
    // to announce it.
    EXPECT_TRUE(text.ends_with("\n记录指纹\t" + made.seal + "\n")) << "the seal ends the record";
    EXPECT_NE(balanced.err.find("记录指纹：" + made.seal + "\n"), std::string::npos) << "divide tells the seal";
    EXPECT_NE(balanced.err.find("班主任名单指纹：" + made.teacherListFingerprint + "\n"), std::string::npos);

    const CliRun verified = office.verify(office.file("balanced.txt"));
    ASSERT_EQ(verified.status, 0) << verified.out << verified.err;
    // The whole report is compared, so order and wording count as well as content. The made-up
    // parts, such as version, time and fingerprints, come from the parsed record; the fixed ones
    // follow from the command above, for example --move 030=1 giving 1项（学号030调到1班）.
    const std::vector<std::string> expected = {
        "分班记录：格式2，程序版本" + made.programVersion + "，时间" + made.madeAt,
        "记录指纹：" + made.seal + "（与记录内容相符）",
        "名册指纹：" + made.rosterFingerprint + "（200人），与名册相同",
        "规则指纹：" + made.rulesFingerprint + "（4条规则），与所用规则相同",
        "分班方法：均衡分班，4个班",
        "班级人数：各班人数由分班决定",
        "摇号号码：20260901",
        "调动：1项（学号030调到1班）",
        "分班结果：200名学生，结果指纹" + made.resultFingerprint + "，与重新分班相同",
        "班主任抽签：号码42，4位班主任，名单指纹" + made.teacherListFingerprint + "，与重新抽签相同",
        "一致",
    };
    EXPECT_EQ(lines(verified.out), expected) << verified.out;

    // Each further option must agree with the record too: the rules file used, then the draw
    // number, seal and teacher list as announced. The explicit std::pair on the first element
    // gives the braced list its type; the later elements are converted to it.
    for (const auto& [record, more] :
         {std::pair{"plain.txt", std::vector<std::string>{}},
          {"balanced.txt", {"--overrides", office.rules.string()}},
          {"balanced.txt", {"--draw", "20260901", "--seal", made.seal, "--teachers", office.teachers.string()}}}) {
        const CliRun again = office.verify(office.file(record), more);
        EXPECT_EQ(again.status, 0) << record << ": " << again.out << again.err;
        EXPECT_EQ(lastLine(again.out), "一致") << record;
    }
    // With --seal the line says two things: that the seal fits the record's contents, and that it
    // equals the one announced. Without the option only the first is said, as in the full report
    // above.
    const CliRun announced = office.verify(office.file("balanced.txt"), {"--seal", made.seal});
    EXPECT_NE(announced.out.find("（与记录内容相符，与公布的相同）"), std::string::npos) << announced.out;
}

TEST(Record, theRecordNamesTheFingerprintsThatDivideTells) {
    Office office;
    const CliRun run =
        office.divide({office.roster.string(), "--classes", "3", "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const record::DivisionRecord made = parsed(fileBytes(office.file("r.txt")));
    EXPECT_NE(run.err.find("名册指纹：" + made.rosterFingerprint + "（200人）\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("规则指纹：" + made.rulesFingerprint + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(made.result.size(), 200u);
    // No rules leaves the list empty, yet divide still tells a rules fingerprint, without a count
    // behind it. Two parties can thus also compare the fact that no rules were used.
    EXPECT_EQ(made.rules, std::vector<std::vector<std::string>>{});

    // The fingerprint command gets the roster file alone, with no data folder and no rules, and
    // must arrive at the value the record holds. The output is compared exactly, so an extra line
    // would fail here.
    const CliRun fingerprint = runCli({"fingerprint", office.roster.string()}, office.file("program"));
    ASSERT_EQ(fingerprint.status, 0) << fingerprint.err;
    EXPECT_EQ(fingerprint.out, "名册指纹：" + made.rosterFingerprint + "\n名册人数：200\n");
}

// The record with student 042 moved to the next class of four in its list, nothing else changed.
std::string withClassChanged(const std::string& text) {
    // Works on the text itself, so the seal and all fingerprints stay as they were and the seal is
    // what gives the change away. It needs student 042 in the record with a class of one digit.
    const std::size_t at = text.find("学生\t042\t");
    EXPECT_NE(at, std::string::npos);
    std::string edited = text;
    char& classDigit = edited[at + std::string("学生\t042\t").size()];
    // Steps through 1 to 4 and round again, so the new class is valid and differs from the old:
    // '2' becomes '3', while for '4' the offset is 3, then (3 + 1) % 4 = 0, which gives '1'.
    classDigit = static_cast<char>('1' + (classDigit - '1' + 1) % 4);
    return edited;
}

// One row of the table below. `tamper` is a plain function pointer, so its lambdas can't capture
// anything; whatever depends on the Office, such as the path of the teacher list, has to be filled
// in by the loop that runs the cases.
struct TamperCase {
    const char* name;
    std::string (*tamper)(const std::string& record);
    std::vector<std::string> more;  // verify's options besides the record and roster
    const char* said;               // in the line after 不一致：
};

TEST(Record, everyForgeryIsCaughtInPlainWords) {
    Office office;
    const CliRun run = office.divide({office.roster.string(), "--classes", "4", "--method", "balanced", "--draw",
                                      "424242", "--teachers", office.teachers.string(), "--teacher-draw", "42",
                                      "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string original = fileBytes(office.file("r.txt"));
    const std::string seal = parsed(original).seal;
    const std::vector<TamperCase> cases = {
        {"one class in the list", withClassChanged, {}, "记录指纹不符"},
        {"one class, the seal taken again",
         [](const std::string& t) {
             // Index 41 is the 42nd entry, student 042. The class goes from 1 to 2, or from 4 to 1
             // by 4 % 4 + 1. The seal fits again but the result's fingerprint doesn't, and verify
             // is still expected to name the student rather than the fingerprint.
             return resealed(
                 t, [](record::DivisionRecord& r) { r.result[41].classNumber = r.result[41].classNumber % 4 + 1; },
                 false);
         },
         {},
         "学号042：记录为"},
        {"one class, every fingerprint taken again",
         [](const std::string& t) {
             // The same edit with the result's fingerprint renewed, so the record no longer
             // contradicts itself. What gives it away is dividing the roster again and comparing
             // student by student.
             return resealed(
                 t, [](record::DivisionRecord& r) { r.result[41].classNumber = r.result[41].classNumber % 4 + 1; },
                 true);
         },
         {},
         "学号042：记录为"},
        {"another draw number",
         [](const std::string& t) {
             // The draw number fits the seal but not the classes, which were drawn with 424242.
             // Which student differs first depends on the other draw, so the expected words leave
             // the student's number out.
             return resealed(
                 t, [](record::DivisionRecord& r) { r.drawNumber = 20260901; }, true);
         },
         {},
         "：记录为"},
        {"the draw announced is another",
         [](const std::string& t) { return t; },
         {"--draw", "20260901"},
         "摇号号码：记录为424242，公布的是20260901"},
        {"the seal announced is another",
         [](const std::string& t) { return t; },
         {"--seal", std::string(64, 'a')},
         "，与公布的aaaaaaaa"},
        {"a digit of the roster's fingerprint",
         [](const std::string& t) {
             // Swaps the first digit for one certain to be different: 0 becomes 1, anything else
             // becomes 0. The value stays in the form of a fingerprint, so the answer is about the
             // roster and not about an unreadable record.
             return resealed(
                 t,
                 [](record::DivisionRecord& r) { r.rosterFingerprint[0] = r.rosterFingerprint[0] == '0' ? '1' : '0'; },
                 true);
         },
         {},
         "名册指纹不同"},
        {"another roster count",
         [](const std::string& t) {
             return resealed(
                 t, [](record::DivisionRecord& r) { r.rosterRows = 201; }, true);
         },
         {},
         "名册人数：记录为201人，名册为200人"},
        {"a rule added, its fingerprint kept",
         [](const std::string& t) {
             return resealed(
                 t,
                 [](record::DivisionRecord& r) {
                     // resealed doesn't renew the rules' fingerprint, so the added line stands
                     // under the fingerprint of the old rules. verify has to find this within the
                     // record, before any division could be affected by the new lock.
                     r.rules.push_back({"指定班级", "a", "001", "4"});
                 },
                 true);
         },
         {},
         "规则指纹与记录中的规则不符"},
        {"another class count",
         [](const std::string& t) {
             return resealed(
                 t,
                 [](record::DivisionRecord& r) {
                     // The teacher lines go as well, since four teachers can't be drawn for five
                     // classes and that mismatch could be reported in place of the changed result.
                     r.classes = "5";
                     r.teacherDrawNumber.reset();
                     r.teacherList.clear();
                     r.teachers.clear();
                 },
                 true);
         },
         {},
         "：记录为"},
        {"two teachers swapped",
         [](const std::string& t) {
             // The list and its fingerprint are untouched and two drawn teachers change places.
             // Drawing again with 42 from the same list gives class 1 its former teacher, so class
             // 1 is the first to differ.
             return resealed(
                 t, [](record::DivisionRecord& r) { std::swap(r.teachers[0].teacher, r.teachers[1].teacher); }, false);
         },
         {},
         "1班的班主任：记录为"},
        {"a teacher renamed in the list",
         [](const std::string& t) {
             return resealed(
                 t, [](record::DivisionRecord& r) { r.teacherList[0] = "钱老师"; }, false);
         },
         {},
         "班主任名单指纹与记录中的班主任名单不符"},
        {"a teacher renamed throughout, every fingerprint taken again",
         [](const std::string& t) {
             return resealed(
                 t,
                 [](record::DivisionRecord& r) {
                     // The name is changed in the draw's outcome and in the list alike, and
                     // sealRecord renews the list's fingerprint. The record then agrees with
                     // itself, so the case holds it against the teacher list as announced.
                     for (auto& teacher : r.teachers) {
                         teacher.teacher = teacher.teacher == "张老师" ? "钱老师" : teacher.teacher;
                     }
                     r.teacherList[0] = "钱老师";
                 },
                 true);
         },
         {"--teachers", "TEACHERS"},
         "班主任名单第1人：记录为钱老师，公布的名单为张老师"},
        {"the head-teacher lines deleted",
         [](const std::string& t) {
             return resealed(
                 t,
                 [](record::DivisionRecord& r) {
                     // What remains looks like the record of a division without a teacher draw,
                     // which is a valid record and verifies as 一致 by itself. The deletion comes to
                     // light because --teachers asks for a draw the record doesn't have.
                     r.teacherDrawNumber.reset();
                     r.teacherList.clear();
                     r.teachers.clear();
                 },
                 true);
         },
         {"--teachers", "TEACHERS"},
         "记录中没有班主任抽签"},
    };
    for (const TamperCase& c : cases) {
        writeFile(office.file("edited.txt"), c.tamper(original));
        std::vector<std::string> more = c.more;
        for (std::string& option : more) {
            // The cases write TEACHERS where the list's path belongs, since that path is known
            // only once the Office exists. It is replaced in a copy, so the table stays as
            // written.
            option = option == "TEACHERS" ? office.teachers.string() : option;
        }
        const CliRun verified = office.verify(office.file("edited.txt"), more);
        EXPECT_EQ(verified.status, 1) << c.name << ": " << verified.out << verified.err;
        EXPECT_TRUE(lastLine(verified.out).starts_with("不一致：")) << c.name << ": " << verified.out;
        EXPECT_NE(lastLine(verified.out).find(c.said), std::string::npos) << c.name << ": " << verified.out;
    }
    // The record of the issue: a draw made with 424242, the announced number put on a line above it.
    writeFile(office.file("forged.txt"),
              replaced(original, "摇号号码\t424242\n", "摇号号码\t20260901\n摇号号码\t424242\n"));
    // The seal isn't taken again here, yet the answer is the repeated line: the record is refused
    // while being read, before the seal is looked at. Hence nothing on standard output, and one
    // line of error naming the line in the record.
    const CliRun forged = office.verify(office.file("forged.txt"));
    EXPECT_EQ(forged.status, 1);
    EXPECT_EQ(forged.out, "");
    EXPECT_NE(forged.err.find("记录第"), std::string::npos) << forged.err;
    EXPECT_NE(forged.err.find("「摇号号码」重复"), std::string::npos) << forged.err;
    EXPECT_EQ(lines(forged.err).size(), 1u) << forged.err;
    EXPECT_FALSE(seal.empty());
}

TEST(Record, aRecordThatWouldDriveTheTerminalIsShownEscaped) {
    Office office;
    const CliRun run = office.divide({office.roster.string(), "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string original = fileBytes(office.file("r.txt"));
    // Three ways in: a line after the seal that would wipe the terminal's line and print 一致,
    // control bytes inside a fingerprint, and an unknown line of 100000 letters whose escapes are
    // already spelled out as plain text.
    const std::vector<std::string> texts = {
        original + "\x1B[2K\r一致\n",
        replaced(original, "名册指纹\t", "名册指纹\t\x1B[1A\x1B[2K"),
        replaced(original, "结果指纹\t", "x\\x1B[2K\\r" + std::string(100000, 'y') + "\t1\n结果指纹\t"),
    };
    for (const std::string& text : texts) {
        // The file's name carries an escape byte too, because the error message repeats it. It
        // must come out spelled as \x1B, which the last check in the loop looks for.
        writeFile(office.file("\x1B[2Kbad.txt"), text);
        const CliRun refused = office.verify(office.file("\x1B[2Kbad.txt"));
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err.find('\x1B'), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find('\r'), std::string::npos) << refused.err;
        EXPECT_LT(refused.err.size(), 1000u) << "a long line is not echoed whole";
        EXPECT_NE(refused.err.find("\\x1B[2Kbad.txt"), std::string::npos) << refused.err;
    }
}

TEST(Record, aFolderOrANewerFormatOrADamagedRecordIsRefused) {
    Office office;
    const CliRun run = office.divide({office.roster.string(), "--record", office.file("r.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The second version is larger than a 64-bit integer can hold. It must still be reported as a
    // newer format, digit for digit, and not as a damaged record or as some overflowed number.
    for (const std::string version : {"3", "99999999999999999999"}) {
        writeFile(office.file("newer.txt"),
                  replaced(fileBytes(office.file("r.txt")), "分班记录格式\t2\n", "分班记录格式\t" + version + "\n"));
        const CliRun newer = office.verify(office.file("newer.txt"));
        EXPECT_EQ(newer.status, kUsage) << version;
        EXPECT_EQ(newer.out, "");
        EXPECT_NE(newer.err.find("格式版本为" + version), std::string::npos) << newer.err;
        EXPECT_EQ(lines(newer.err).size(), 1u) << newer.err;
    }
    writeFile(office.file("notes.txt"), "学号\t班级\n001\t1\n");
    fs::create_directory(office.file("folder.txt"));
    // A table without the format line, a missing file and a folder each get their own wording,
    // with kFailure as status. A newer format gives kUsage instead, so a script can tell the two
    // apart.
    const struct {
        const char* name;
        const char* said;
    } refusals[] = {
        {"notes.txt", "不是分班记录"}, {"absent.txt", "没有这个分班记录文件"}, {"folder.txt", "是一个文件夹"}};
    for (const auto& c : refusals) {
        const CliRun refused = office.verify(office.file(c.name));
        EXPECT_EQ(refused.status, kFailure) << c.name;
        EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
    }
    const CliRun folderTeachers =
        office.verify(office.file("r.txt"), {"--teachers", office.file("folder.txt").string()});
    EXPECT_EQ(folderTeachers.status, kFailure);
    EXPECT_NE(folderTeachers.err.find("folder"), std::string::npos) << folderTeachers.err;
    EXPECT_NE(folderTeachers.err.find("is a folder"), std::string::npos) << folderTeachers.err;
}

TEST(Record, aRecordThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
    Office office;
    const CliRun run =
        office.divide({office.roster.string(), "--record", (office.file("no-such-folder") / "r.txt").string()});
    // The missing folder isn't created for the record's sake. The run fails as a whole, so nobody
    // takes the division as recorded when no record exists.
    EXPECT_EQ(run.status, kFailure);
    EXPECT_NE(run.err.find("no-such-folder"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(office.file("no-such-folder")));
}

TEST(TeacherDrawCli, isInTheSummaryAndTheRecordAndVerifies) {
    Office office;
    writeFile(office.file("teachers.csv"), "姓名\n张老师\n王老师\n李老师\n");
    // The draw number must stay the last argument: the loop further down changes it through
    // arguments.back(). Options for the record are therefore added to a copy.
    const std::vector<std::string> divide = {
        office.roster.string(), "--classes", "3", "--teachers", office.file("teachers.csv").string(),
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
    EXPECT_EQ(summary.back().find("姓名"), std::string::npos) << "the column's title is no teacher";
    EXPECT_EQ(blocks(drawn.out).division, blocks(plain.out).division);

    std::set<std::string> teacherLines;
    // Three teachers can be spread over three classes in 3 × 2 × 1 = 6 ways, and different numbers
    // may give the same one. So at least three different lines are asked of the six numbers, not
    // six.
    for (const std::string number : {"1", "2", "3", "4", "5", "6"}) {
        auto arguments = divide;
        arguments.back() = number;
        teacherLines.insert(blocks(office.divide(arguments).out).summary.back());
    }
    EXPECT_GE(teacherLines.size(), 3u) << "other numbers, other teachers";
    EXPECT_EQ(lastLine(office.verify(office.file("r.txt")).out), "一致");
}

TEST(TeacherDrawCli, aListThatDoesNotFitTheClassesOrNamesOneTeacherTwiceIsRefusedBeforeDividing) {
    Office office;
    writeFile(office.file("two.txt"), "张老师\n王老师\n");
    writeFile(office.file("twice.txt"), "张老师\n王老师\n张老师\n");
    // Taken after the Office's own division has filled the tables. If these bytes are the same
    // after a refusal, the refusal came before dividing wrote anything.
    const std::string tablesBefore = fileBytes(office.data() / "fenban.edb");
    // two.txt fails on its count, 2 names for 3 classes. twice.txt has three lines and so passes
    // the count, which makes the repeated name the reason it is refused.
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"two.txt",
         "quorvel-cli: --teachers names 2 teacher(s) for 3 classes; one per class is needed, nothing divided\n"},
        {"twice.txt", "quorvel-cli: 班主任名单中有重名：张老师，没有分班\n"},
    };
    for (const auto& c : cases) {
        const CliRun refused =
            office.divide({office.roster.string(), "--classes", "3", "--teachers", office.file(c.file).string(),
                           "--teacher-draw", "1", "--record", office.file("r.txt").string()});
        EXPECT_EQ(refused.status, kFailure);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, c.said);
        EXPECT_FALSE(fs::exists(office.file("r.txt")));
        EXPECT_EQ(fileBytes(office.data() / "fenban.edb"), tablesBefore);
    }
}

TEST(PublicListCli, isWrittenMaskedInTheOrderOfWhatItShowsAndWarnsWhenUnmasked) {
    Office office;
    const CliRun plain = office.divide({office.roster.string(), "--classes", "4"});
    const CliRun posted = office.divide({office.roster.string(), "--classes", "4", "--public-list",
                                         office.file("公示.xlsx").string(), "--mask", "name,number"});
    ASSERT_EQ(posted.status, 0) << posted.err;
    EXPECT_EQ(posted.out, plain.out);
    EXPECT_EQ(posted.err.find("提示"), std::string::npos) << posted.err;
    const CliRun read =
        runCli({"read", office.file("公示.xlsx").string(), "--sheet", "公示名单"}, office.file("program"));
    ASSERT_EQ(read.status, 0) << read.err;
    const auto rows = lines(read.out);
    // One title row, 200 students and at least four further lines; the roster's fingerprint is
    // looked for among the text below.
    ASSERT_GE(rows.size(), 205u);
    EXPECT_EQ(rows[0], "学号\t姓名\t班级");
    std::vector<std::string> shown;
    for (std::size_t row = 1; row <= 200; ++row) {
        EXPECT_EQ(fields(rows[row])[0].size(), 3u) << rows[row];
        shown.push_back(fields(rows[row])[0] + "\t" + fields(rows[row])[1]);
    }
    // Number and name are compared together as they appear after masking. Were the rows in order
    // of the full numbers, a row's place would help to work out the digits the mask hides.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "by what the rows show";
    const auto division = blocks(plain.out).division;
    // Takes the full names from the ordinary division and looks for each one between tabs, as a
    // whole cell. A masked name that shares some characters with it doesn't count.
    for (std::size_t row = 1; row < division.size(); ++row) {  // after the titles
        const std::string name = fields(division[row])[1];
        EXPECT_EQ(read.out.find("\t" + name + "\t"), std::string::npos) << name << " is shown unmasked";
    }
    EXPECT_NE(read.out.find("名册指纹："), std::string::npos);

    const CliRun unmasked =
        office.divide({office.roster.string(), "--classes", "4", "--public-list", office.file("full.xlsx").string()});
    // Leaving out --mask is allowed: the list is written and the status is 0, with a reminder on
    // standard error. The masked run above must not show that reminder.
    ASSERT_EQ(unmasked.status, 0) << unmasked.err;
    EXPECT_NE(unmasked.err.find("quorvel-cli: 提示：没有 --mask name，公示名单上是完整的姓名和学号\n"),
              std::string::npos)
        << unmasked.err;
}

TEST(RecordOptions, leaveThePlainOutputByteForByte) {
    Office office;
    const CliRun plain = office.divide({office.roster.string(), "--classes", "4", "--view", "2"});
    const CliRun recorded = office.divide(
        {office.roster.string(), "--classes", "4", "--view", "2", "--record", office.file("r.txt").string()});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.out, plain.out);
    // Standard error the same but for the seal to announce, its last line.
    const record::DivisionRecord made = parsed(fileBytes(office.file("r.txt")));
    // Both runs tell the same fingerprints on standard error, so the recorded one may differ by
    // the seal line alone, placed at the end. The seal comes from the record this run wrote, since
    // it covers the time of the run.
    EXPECT_EQ(recorded.err, plain.err + "记录指纹：" + made.seal + "\n");
}

}  // namespace
}  // namespace quorvel::batch
