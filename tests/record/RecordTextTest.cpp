// The record's text and its strict grammar: what is written is read back the same (fields with tabs and
// line breaks included), sealed; a record of the first format still reads; every line a division never
// writes, a key twice, a key out of its place, a field out of its range is refused naming its line; a
// record or a line too long is refused before it is read whole.

#include <gtest/gtest.h>

#include <fstream>

#include "record/DivisionRecord.h"
#include "support/TestSession.h"

namespace quorvel::record {
namespace {

// Writes two sealed sample records as text, reads them back through parseRecord, and then damages
// that text in one place at a time to see what the parser says. The full sample is a balanced
// division with draws, moves and teachers; the plain one has only what a plain division needs.
// Both feed the table of refused records, whose expected line numbers count lines of their text,
// so a field added to or taken from a sample shifts those numbers. The size limits are tried
// through RecordReader, which takes text in pieces until add returns false and gives its verdict
// from finish, and through readRecordFile.
DivisionRecord sampleRecord() {
    DivisionRecord record;
    record.programVersion = "1.0.0";
    record.madeAt = "2026-12-17 22:30:00 UTC";
    record.rosterFingerprint = "00000000 11111111 22222222 33333333 44444444 55555555 66666666 77777777";
    record.rosterRows = 3;
    record.rulesFingerprint = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee ffffffff 00000000 11111111";
    // The tab in the group's name would split the field in two if it were written unescaped.
    record.rules = {{"指定班级", "a", "2024001", "2"}, {"同班", "g\t1", "2024002", "2024003"}};
    record.balanced = true;
    record.classes = "2";
    record.columns = {{"指标分数一", "语文"}};
    record.totalFromScores = true;
    record.columnKinds = {{"原小学", tables::ExtraColumn::Kind::Category},
                          {"体\t育", tables::ExtraColumn::Kind::Subject}};
    // Present but empty, which must be read back as an empty list and not as absent; plainRecord
    // leaves the same field unset.
    record.balanceSubjects = std::vector<std::string>{};
    record.spreadCategories = std::vector<std::string>{"住校", "原小学"};
    record.classSizes = {{1, 2}};
    // 2^64 - 1, the largest draw number: reading it through a signed or floating type would lose
    // it.
    record.drawNumber = 18446744073709551615ULL;
    record.moves = {{"2024003", "1"}};
    record.teacherDrawNumber = 7;
    record.teacherList = {"Anne\\Smith", "王老师"};
    record.teachers = {{1, "王老师"}, {2, "Anne\\Smith"}};
    record.resultFingerprint = "12345678 12345678 12345678 12345678 12345678 12345678 12345678 12345678";
    // The line break belongs to the second number. The students stand in number order, which the
    // parser demands, and 2024003 is in class 1, where the move above puts it.
    record.result = {{"2024001", 2}, {"2024002\n", 1}, {"2024003", 1}};
    std::string error;
    // Sealed last, since the seal covers the body: a written field changed after this would no
    // longer fit it.
    EXPECT_TRUE(sealRecord(record, error)) << error;
    return record;
}

// The least a record can hold here: no rules, draws, moves or teachers. One made-up fingerprint
// serves three fields, because parsing looks at a fingerprint's form and has no roster or result
// to hold it against.
DivisionRecord plainRecord() {
    DivisionRecord record;
    record.programVersion = "1.0.0";
    record.madeAt = "2026-12-17 22:30:00 UTC";
    record.rosterFingerprint = record.rulesFingerprint = record.resultFingerprint =
        "12345678 12345678 12345678 12345678 12345678 12345678 12345678 12345678";
    record.rosterRows = 2;
    record.classes = "4";
    record.result = {{"001", 1}, {"002", 2}};
    std::string error;
    EXPECT_TRUE(sealRecord(record, error)) << error;
    return record;
}

// Equal text alone would miss a field that recordText leaves out or writes ambiguously, so the
// fields most open to that are compared directly as well.
void expectSame(const DivisionRecord& a, const DivisionRecord& b) {
    EXPECT_EQ(recordText(a), recordText(b));
    EXPECT_EQ(a.rules, b.rules);
    EXPECT_EQ(a.columnKinds, b.columnKinds);
    EXPECT_EQ(a.balanceSubjects, b.balanceSubjects);
    EXPECT_EQ(a.spreadCategories, b.spreadCategories);
    EXPECT_EQ(a.drawNumber, b.drawNumber);
    EXPECT_EQ(a.teachers, b.teachers);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.seal, b.seal);
}

TEST(RecordText, isReadBackAsWrittenAndItsSealFitsItsBody) {
    const DivisionRecord record = sampleRecord();
    const std::string text = recordText(record);
    EXPECT_TRUE(text.starts_with("分班记录格式\t2\n")) << text;
    // The line break inside the number is written as a backslash and an n, which keeps the student
    // on one line.
    EXPECT_NE(text.find("学生\t2024002\\n\t1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n列类别\t原小学\t类别\n列类别\t体\\t育\t学科\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n班主任名单\tAnne\\\\Smith\t王老师\n班主任名单指纹\t" + record.teacherListFingerprint + "\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\n记录指纹\t" + record.seal + "\n")) << text;
    EXPECT_EQ(text, recordBody(record) + "记录指纹\t" + record.seal + "\n");
    const ParsedRecord parsed = parseRecord(text);
    ASSERT_TRUE(parsed.record) << parsed.error;
    expectSame(*parsed.record, record);
    // The parser works out its own seal from the lines it read; it reports this beside the seal
    // the record states, and the two are compared here.
    EXPECT_EQ(parsed.computedSeal, record.seal);

    const ParsedRecord plain = parseRecord(recordText(plainRecord()));
    ASSERT_TRUE(plain.record) << plain.error;
    EXPECT_FALSE(plain.record->balanceSubjects) << "absent stays absent, apart from an empty list";
    // The plain record does have a rules line, 无规则, and that must not come back as a rule.
    EXPECT_TRUE(plain.record->rules.empty());

    // As an editor may save it: a byte-order mark and CR LF lines; the seal is over the lines.
    std::string crlf = "\xEF\xBB\xBF";
    for (const char c : recordText(plainRecord())) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const ParsedRecord edited = parseRecord(crlf);
    ASSERT_TRUE(edited.record) << edited.error;
    EXPECT_EQ(edited.computedSeal, edited.record->seal);
}

TEST(RecordText, aRecordOfTheFirstFormatReadsWithoutASeal) {
    DivisionRecord record = sampleRecord();
    // Set after sealing, so the struct still holds a seal; recordText has to leave it out because
    // of the version alone.
    record.formatVersion = 1;
    const std::string text = recordText(record);
    EXPECT_EQ(text.find("记录指纹"), std::string::npos);
    EXPECT_EQ(text.find("班主任名单指纹"), std::string::npos);
    const ParsedRecord parsed = parseRecord(text);
    ASSERT_TRUE(parsed.record) << parsed.error;
    EXPECT_EQ(parsed.record->formatVersion, 1);
    EXPECT_EQ(parsed.record->seal, "");
    EXPECT_EQ(parsed.record->teachers, record.teachers);
    // The lines of format 2 are no part of format 1.
    const ParsedRecord sealed = parseRecord(text + "记录指纹\t" + sampleRecord().seal + "\n");
    EXPECT_FALSE(sealed.record);
    EXPECT_NE(sealed.error.find("格式1的记录没有「记录指纹」"), std::string::npos) << sealed.error;
}

TEST(RecordText, aNewerFormatIsRefusedAsSuch) {
    // The second version is too long for a 64-bit integer. It must still count as newer, not as a
    // malformed number, and be quoted in the message as written.
    for (const char* version : {"3", "99999999999999999999999"}) {
        std::string text = recordText(plainRecord());
        // Only the first line changes; the rest stays format 2 under its old seal, so the refusal
        // has to come from the version.
        text.replace(0, text.find('\n'), std::string("分班记录格式\t") + version);
        const ParsedRecord parsed = parseRecord(text);
        EXPECT_FALSE(parsed.record) << version;
        EXPECT_TRUE(parsed.newerVersion) << version;
        EXPECT_NE(parsed.error.find(std::string("格式版本为") + version), std::string::npos) << parsed.error;
    }
}

// The record's text with `from` (whole lines, from the start of one) replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The newline in the search ties `from` to the start of a line, so the same words inside
    // another line do not match. The very first line has no newline before it and is tried on its
    // own. Only the first match is replaced.
    const std::size_t at = text.starts_with(from) ? 0 : text.find("\n" + from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) {
        // The unchanged text would parse, so the case using it fails too, besides the failure
        // noted above.
        return text;
    }
    const std::size_t start = at == 0 ? 0 : at + 1;
    return text.replace(start, from.size(), to);
}

TEST(RecordGrammar, everyLineADivisionNeverWritesIsRefusedWithItsLine) {
    const std::string text = recordText(sampleRecord());
    const std::string plain = recordText(plainRecord());
    const std::string seal = "记录指纹\t" + sampleRecord().seal + "\n";
    // Well formed, so that a second fingerprint line is refused for being a repeat and not for its
    // form.
    const std::string print = "12345678 12345678 12345678 12345678 12345678 12345678 12345678 12345678";
    struct Case {
        const char* name;
        std::string text;
        const char* said;  // after "记录第N行："
        int line;
    };
    const std::vector<Case> cases = {
        // A key given twice, the forged one first: the first is kept by nobody, the second refused.
        {"摇号号码 twice", replaced(text, "摇号号码\t", "摇号号码\t20260901\n摇号号码\t"),
         "「摇号号码」重复（第18行已有）", 19},
        {"分班方法 twice", replaced(text, "分班方法\t", "分班方法\tplain\n分班方法\t"), "「分班方法」重复", 10},
        {"班级数 twice", replaced(text, "班级数\t", "班级数\t3\n班级数\t"), "「班级数」重复", 11},
        {"名册指纹 twice", replaced(text, "名册指纹\t", "名册指纹\t" + print + "\n名册指纹\t"), "「名册指纹」重复", 5},
        {"结果指纹 twice", replaced(text, "结果指纹\t", "结果指纹\t" + print + "\n结果指纹\t"), "「结果指纹」重复", 26},
        {"规则指纹 twice", replaced(text, "规则指纹\t", "规则指纹\t" + print + "\n规则指纹\t"), "「规则指纹」重复", 7},
        {"班主任抽签号码 twice", replaced(text, "班主任抽签号码\t", "班主任抽签号码\t8\n班主任抽签号码\t"),
         "「班主任抽签号码」重复", 21},
        {"班级人数 apart from its kind", replaced(text, "调动\t", "班级人数\t2\t1\n调动\t"),
         "「班级人数」的各行应连在一起（第17行已有）", 19},
        {"a key out of its place", replaced(text, "调动\t", "均衡学科\n调动\t"), "「均衡学科」重复", 19},
        {"a key after its place", replaced(plain, "结果人数\t", "对应列\t学号\t编号\n结果人数\t"),
         "「对应列」不在应有的位置：应在「结果指纹」之前", 11},
        {"a key before its place", replaced(text, "结果指纹\t", "时间\t2026-12-17 22:30:00 UTC\n结果指纹\t"),
         "「时间」重复", 25},
        {"a repeatable line out of its group", replaced(text, "结果指纹\t", "调动\t2024001\t1\n结果指纹\t"),
         "「调动」的各行应连在一起", 25},
        {"规则 无规则 beside rules", replaced(text, "分班方法\t", "规则\t无规则\n分班方法\t"), "已有规则", 9},
        {"a rule after 无规则", replaced(plain, "分班方法\t", "规则\t指定班级\ta\t001\t2\n分班方法\t"),
         "「规则 无规则」之后", 8},
        {"摇号号码 in a plain record", replaced(plain, "结果指纹\t", "摇号号码\t1\n结果指纹\t"),
         "普通分班的记录不应有「摇号号码」", 10},
        {"班级人数 in a plain record", replaced(plain, "结果指纹\t", "班级人数\t1\t2\n结果指纹\t"),
         "普通分班的记录不应有「班级人数」", 10},
        {"an unknown key", replaced(plain, "结果指纹\t", "备注\t\x1B[2K\n结果指纹\t"), "含有控制字符", 10},
        {"an unknown key shown escaped", replaced(plain, "结果指纹\t", "\\x1B[2K一致\t1\n结果指纹\t"),
         "未知的项目「\\x1B[2K一致」", 10},
        {"a key out of order", replaced(plain, "班级数\t", "名册人数\t2\n班级数\t"), "「名册人数」重复", 9},
        {"a required key missing", replaced(plain, "规则指纹\t", "规则\t"), "缺少「规则指纹」", 6},
        {"a class count beyond int", replaced(plain, "班级数\t4", "班级数\t99999999999"),
         "班级数「99999999999」不是1到10000之间的整数", 9},
        {"a class count of none", replaced(plain, "班级数\t4", "班级数\t0"), "不是1到10000之间的整数", 9},
        {"an empty line", replaced(plain, "班级数\t", "\n班级数\t"), "空行", 9},
        {"a line after the seal", plain + "学生\t003\t1\n", "「记录指纹」是记录的最后一行", 15},
        {"no seal", plain.substr(0, plain.find("记录指纹")), "记录到此结束，缺少「记录指纹」", 13},
        {"a student beyond the count", replaced(plain, "学生\t002\t2\n", "学生\t002\t2\n学生\t003\t1\n"),
         "学生多于结果人数2", 14},
        {"students out of order", replaced(plain, "学生\t001\t1\n学生\t002\t2\n", "学生\t002\t2\n学生\t001\t1\n"),
         "学生不是按学号的顺序列出的", 13},
        {"a student in no class of the division", replaced(plain, "学生\t002\t2", "学生\t002\t5"),
         "学生的班号「5」不是0到4之间的班号", 13},
        {"a fingerprint of another form", replaced(plain, "结果指纹\t12345678", "结果指纹\t1234567X"), "不是指纹", 10},
        {"the same teacher twice", replaced(text, "班主任名单\tAnne\\\\Smith\t", "班主任名单\t王老师\t"),
         "班主任名单中有重名：王老师", 21},
        {"teachers out of class order", replaced(text, "班主任\t1\t", "班主任\t2\t"), "这里应是1班", 23},
        {"a teacher list without a draw", replaced(text, "班主任抽签号码\t7\n", ""), "没有「班主任抽签号码」", 20},
        {"a move to no class", replaced(text, "调动\t2024003\t1", "调动\t2024003\t3"),
         "调动的班号「3」不是1到2之间的班号", 19},
        {"an unknown escape", replaced(plain, "学生\t001\t1", "学生\t0\\q1\t1"), "无法识别的转义", 12},
        {"a time of another form", replaced(plain, "时间\t2026-12-17 22:30:00 UTC", "时间\t昨天"), "不是「2026-12-17",
         3},
    };
    for (const Case& c : cases) {
        const ParsedRecord parsed = parseRecord(c.text);
        EXPECT_FALSE(parsed.record) << c.name;
        EXPECT_FALSE(parsed.newerVersion) << c.name;
        const std::string line = "记录第" + std::to_string(c.line) + "行：";
        // The message must open with the line at fault, so an error that is right but blamed on
        // another line fails as well.
        EXPECT_TRUE(parsed.error.starts_with(line)) << c.name << ": " << parsed.error;
        EXPECT_NE(parsed.error.find(c.said), std::string::npos) << c.name << ": " << parsed.error;
        // One case holds a raw escape character; quoting it in the message would hand it on to the
        // terminal.
        EXPECT_EQ(parsed.error.find('\x1B'), std::string::npos) << c.name;
    }
    // Neither text starts as a record does, so the message says that it is no record at all
    // instead of finding fault with a line.
    for (const std::string& other : {std::string(), std::string("学号\t班级\n")}) {
        const ParsedRecord parsed = parseRecord(other);
        EXPECT_FALSE(parsed.record);
        EXPECT_NE(parsed.error.find("不是分班记录"), std::string::npos) << parsed.error;
    }
}

TEST(RecordGrammar, aRecordOrALineTooLongIsRefusedBeforeItIsReadWhole) {
    // A line of 1 MiB + 1 given in pieces: refused once the line passes 1 MiB, whatever follows.
    RecordReader longLine;
    EXPECT_TRUE(longLine.add("分班记录格式\t2\n程序版本\t"));
    // 64 KiB without a line break. Sixteen of these make 1 MiB on top of the key already given, so
    // the 17 the loop allows must pass the limit, and the reader has to notice it in a line that
    // has not ended.
    const std::string piece(std::size_t{1} << 16, 'x');
    bool refused = false;
    for (int i = 0; i < 17 && !refused; ++i) {
        refused = !longLine.add(piece);
    }
    EXPECT_TRUE(refused) << "refused within the 17th piece of 64 KiB";
    // finish still gives the error after add has refused, with the number of the line that grew
    // too long.
    const ParsedRecord line = longLine.finish();
    EXPECT_FALSE(line.record);
    EXPECT_TRUE(line.error.starts_with("记录第2行：这一行超过1 MiB")) << line.error;

    // 64 MiB of rules, each line well formed (a group of a thousand 学号 of 999 bytes each): refused
    // at 64 MiB + 1, however well formed the lines.
    RecordReader big;
    std::string text = recordText(plainRecord());
    // Keeps the lines up to and including 规则指纹, so the rules added next stand in their proper
    // place.
    text = text.substr(0, text.find("规则\t"));
    ASSERT_TRUE(big.add(text));
    // The finished line is 15 + 1000 × 1000 + 1 bytes, a little over a million and so under the 1
    // MiB line limit; only the record's total can be at fault. The reader lets the same 学号 stand a
    // thousand times in a group.
    std::string rule = "规则\t同班\tg";
    for (int i = 0; i < 1000; ++i) {
        rule += "\t" + std::string(999, 'x');
    }
    rule += "\n";
    std::size_t given = text.size();
    refused = false;
    while (!refused && given <= kMaxRecordBytes) {
        // Cuts the last piece so that the total comes to exactly one byte over the limit. Some 67
        // whole lines fit before it.
        const std::size_t size = std::min(rule.size(), kMaxRecordBytes + 1 - given);
        refused = !big.add(std::string_view(rule).substr(0, size));
        given += size;
    }
    // `given` includes the refused piece. Had an earlier line been refused, the loop would have
    // stopped with a smaller total.
    EXPECT_EQ(given, kMaxRecordBytes + 1) << "every line before was read";
    const ParsedRecord bigParsed = big.finish();
    EXPECT_FALSE(bigParsed.record);
    EXPECT_NE(bigParsed.error.find("记录超过64 MiB"), std::string::npos) << bigParsed.error;

    quorvel::testing::TempDir dir;
    const auto file = dir.path() / "big.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << recordText(plainRecord());
        // Seeking past the end and writing one byte makes the file one byte over the limit without
        // writing 64 MiB. The inner block closes it, so the whole size is there when it is read.
        out.seekp(static_cast<std::streamoff>(kMaxRecordBytes));
        out << '\n';
    }
    // What follows the seal in this file would be refused as well, so the message about size shows
    // that size is judged first.
    const ParsedRecord sized = readRecordFile(file);
    EXPECT_FALSE(sized.record);
    EXPECT_NE(sized.error.find("超过64 MiB"), std::string::npos) << sized.error;
    const ParsedRecord folder = readRecordFile(dir.path());
    EXPECT_NE(folder.error.find("是一个文件夹"), std::string::npos) << folder.error;
    const ParsedRecord absent = readRecordFile(dir.path() / "absent.txt");
    EXPECT_NE(absent.error.find("没有这个分班记录文件"), std::string::npos) << absent.error;
}

}  // namespace
}  // namespace quorvel::record
