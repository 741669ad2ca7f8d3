// The record's text: what is written is read back the same, fields with tabs and line breaks
// included; a record of a newer format is refused as such, and damaged lines are named.

#include <gtest/gtest.h>

#include "record/DivisionRecord.h"

namespace quorvel::record {
namespace {

DivisionRecord sampleRecord() {
    DivisionRecord record;
    record.programVersion = "1.0.0";
    record.madeAt = "2026-12-17 22:30:00 UTC";
    record.rosterFingerprint = "00000000 11111111 22222222 33333333 44444444 55555555 66666666 77777777";
    record.rosterRows = 3;
    record.rulesFingerprint = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee ffffffff 00000000 11111111";
    record.rules = {{"指定班级", "a", "2024001", "2"}, {"同班", "g\t1", "2024002", "2024003"}};
    record.balanced = true;
    record.classes = "2";
    record.columns = {{"指标分数一", "语文"}};
    record.totalFromScores = true;
    record.columnKinds = {{"原小学", tables::ExtraColumn::Kind::Category},
                          {"体\t育", tables::ExtraColumn::Kind::Subject}};
    record.balanceSubjects = std::vector<std::string>{};
    record.spreadCategories = std::vector<std::string>{"住校", "原小学"};
    record.classSizes = {{1, 2}};
    record.drawNumber = 18446744073709551615ULL;
    record.moves = {{"2024003", "1"}};
    record.teacherDrawNumber = 7;
    record.teacherList = {"Anne\\Smith", "王老师"};
    record.teachers = {{1, "王老师"}, {2, "Anne\\Smith"}};
    record.resultFingerprint = "12345678 12345678 12345678 12345678 12345678 12345678 12345678 12345678";
    record.result = {{"2024001", 2}, {"2024002\n", 1}, {"2024003", 1}};
    return record;
}

void expectSame(const DivisionRecord& a, const DivisionRecord& b) {
    EXPECT_EQ(recordText(a), recordText(b));
    EXPECT_EQ(a.rules, b.rules);
    EXPECT_EQ(a.columnKinds, b.columnKinds);
    EXPECT_EQ(a.balanceSubjects, b.balanceSubjects);
    EXPECT_EQ(a.spreadCategories, b.spreadCategories);
    EXPECT_EQ(a.drawNumber, b.drawNumber);
    EXPECT_EQ(a.teachers, b.teachers);
    EXPECT_EQ(a.result, b.result);
}

TEST(RecordText, isReadBackAsWritten) {
    const DivisionRecord record = sampleRecord();
    const std::string text = recordText(record);
    EXPECT_TRUE(text.starts_with("分班记录格式\t1\n")) << text;
    EXPECT_NE(text.find("学生\t2024002\\n\t1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n列类别\t原小学\t类别\n列类别\t体\\t育\t学科\n"), std::string::npos) << text;
    const ParsedRecord parsed = parseRecord(text);
    ASSERT_TRUE(parsed.record) << parsed.error;
    expectSame(*parsed.record, record);

    DivisionRecord plain;
    plain.classes = "4";
    plain.rosterFingerprint = plain.rulesFingerprint = plain.resultFingerprint = "x";
    const ParsedRecord plainParsed = parseRecord(recordText(plain));
    ASSERT_TRUE(plainParsed.record) << plainParsed.error;
    EXPECT_FALSE(plainParsed.record->balanceSubjects) << "absent stays absent, apart from an empty list";
    EXPECT_TRUE(plainParsed.record->rules.empty());
    EXPECT_TRUE(parseRecord(recordText(plain) + "\r\n").record) << "CR LF lines, as an editor may save them";
}

TEST(RecordText, aNewerFormatIsRefusedAsSuch) {
    std::string text = recordText(sampleRecord());
    text.replace(text.find("\t1\n"), 3, "\t2\n");
    const ParsedRecord parsed = parseRecord(text);
    EXPECT_FALSE(parsed.record);
    EXPECT_TRUE(parsed.newerVersion);
    EXPECT_NE(parsed.error.find("version 2"), std::string::npos) << parsed.error;
}

TEST(RecordText, damagedRecordsAreRefusedNamingWhatIsWrong) {
    const std::string text = recordText(sampleRecord());
    struct Case {
        const char* name;
        std::string text;
        const char* said;
    };
    const std::string withUnknownKey = text + "未知\t1\n";
    std::string badClass = text;
    badClass.replace(badClass.find("学生\t2024001\t2"), std::string("学生\t2024001\t2").size(), "学生\t2024001\tx");
    std::string countOff = text;
    countOff.replace(countOff.find("结果人数\t3"), std::string("结果人数\t3").size(), "结果人数\t4");
    const std::vector<Case> cases = {
        {"empty", "", "not a division record"},
        {"other text", "学号\t班级\n", "not a division record"},
        {"unknown key", withUnknownKey, "line"},
        {"class not a number", badClass, "学生"},
        {"count not the list's", countOff, "结果人数 4"},
        {"bad escape", text + "学生\t20\\q\t1\n", "escape"},
        {"a kind of no name", text + "列类别\t原小学\t年级\n", "列类别"},
        {"a kind without its title", text + "列类别\t类别\n", "列类别"},
    };
    for (const Case& c : cases) {
        const ParsedRecord parsed = parseRecord(c.text);
        EXPECT_FALSE(parsed.record) << c.name;
        EXPECT_FALSE(parsed.newerVersion) << c.name;
        EXPECT_NE(parsed.error.find(c.said), std::string::npos) << c.name << ": " << parsed.error;
    }
}

}  // namespace
}  // namespace quorvel::record
