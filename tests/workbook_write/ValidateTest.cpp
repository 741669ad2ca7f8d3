// Workbooks that cannot be written: each is refused with its own error, the place it names, and a
// message for the user; nothing is written.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {
namespace {

OutWorkbook oneSheet(std::string name, std::vector<std::vector<OutCell>> rows) {
    OutWorkbook book;
    book.sheets.push_back({std::move(name), std::move(rows)});
    return book;
}

OutWorkbook withRows(std::size_t rows) {
    OutWorkbook book = oneSheet("Sheet1", {});
    book.sheets[0].rows.resize(rows);
    book.sheets[0].rows.back() = {OutCell::ofText("last")};
    return book;
}

struct Refusal {
    const char* name;
    OutWorkbook book;
    WriteError error;
    std::size_t row;
    std::size_t column;
    std::vector<std::string> inMessage;  // parts of the user's message
};

std::vector<Refusal> refusals() {
    std::vector<Refusal> cases;
    const std::string tooLong(kMaxTextLength + 1, 'x');
    cases.push_back({"EmptySheetName", oneSheet("", {}), WriteError::BadSheetName, 0, 0, {"工作表名称"}});
    cases.push_back({"SheetNameOf32Characters",
                     oneSheet(std::string(32, 'n'), {}),
                     WriteError::BadSheetName,
                     0,
                     0,
                     {std::string(32, 'n')}});
    cases.push_back({"SheetNameWithColon", oneSheet("a:b", {}), WriteError::BadSheetName, 0, 0, {"a:b"}});
    cases.push_back({"SheetNameWithBracket", oneSheet("[x]", {}), WriteError::BadSheetName, 0, 0, {}});
    cases.push_back({"SheetNameStartingWithApostrophe", oneSheet("'名单", {}), WriteError::BadSheetName, 0, 0, {}});
    cases.push_back({"SheetNameInvalidUtf8", oneSheet("\xFF", {}), WriteError::BadSheetName, 0, 0, {"无法显示"}});
    {
        OutWorkbook book = oneSheet("Data", {});
        book.sheets.push_back({"DATA", {}});
        cases.push_back({"DuplicateSheetNameOtherCase", book, WriteError::BadSheetName, 0, 0, {"DATA"}});
    }
    cases.push_back(
        {"InvalidUtf8Text",
         oneSheet("Sheet1", {{OutCell::ofText("ok")}, {OutCell::ofText("ok"), OutCell::ofText("\xE5\xAD")}}),
         WriteError::InvalidText,
         2,
         2,
         {"第 2 行第 2 列", "Sheet1"}});
    cases.push_back({"SurrogateCodePointText",
                     oneSheet("Sheet1", {{OutCell::ofText("\xED\xA0\x80")}}),
                     WriteError::InvalidText,
                     1,
                     1,
                     {}});
    cases.push_back(
        {"OverlongUtf8Text", oneSheet("Sheet1", {{OutCell::ofText("\xC0\xAF")}}), WriteError::InvalidText, 1, 1, {}});
    cases.push_back({"TextOverExcelsLimit",
                     oneSheet("Sheet1", {{OutCell{}, OutCell::ofText(tooLong)}}),
                     WriteError::TextTooLong,
                     1,
                     2,
                     {"32768", "32767"}});
    cases.push_back({"NotANumber",
                     oneSheet("Sheet1", {{OutCell::ofNumber(std::numeric_limits<double>::quiet_NaN())}}),
                     WriteError::InvalidNumber,
                     1,
                     1,
                     {}});
    cases.push_back(
        {"Infinity", oneSheet("Sheet1", {{OutCell::ofNumber(HUGE_VAL)}}), WriteError::InvalidNumber, 1, 1, {}});
    cases.push_back({"MoreRowsThanXlsHolds",
                     withRows(kXlsMaxRows + 1),
                     WriteError::TooManyRows,
                     0,
                     0,
                     {"65537", "65536", ".xlsx"}});
    cases.push_back({"MoreColumnsThanXlsHolds",
                     oneSheet("Sheet1", {{}, std::vector<OutCell>(kXlsMaxColumns + 1, OutCell::ofText("c"))}),
                     WriteError::TooManyColumns,
                     2,
                     0,
                     {"257", "256", ".xlsx"}});
    return cases;
}

class XlsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(XlsRefusal, namesTheProblemAndWritesNothing) {
    const Refusal& c = GetParam();
    testing::ScratchFolder folder;
    const auto target = folder / "out.xls";
    const WriteResult result = saveWorkbook(c.book, target);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.row, c.row);
    EXPECT_EQ(result.column, c.column);
    EXPECT_EQ(result.path, target);
    const std::string message = describe(result);
    EXPECT_NE(message.find(target.string()), std::string::npos) << message;
    for (const auto& part : c.inMessage) {
        EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
    }
    EXPECT_TRUE(folder.entries().empty());

    WriteResult inMemory;
    EXPECT_FALSE(xlsBytes(c.book, inMemory));
    EXPECT_EQ(inMemory.error, c.error);
    EXPECT_TRUE(inMemory.path.empty());
}

INSTANTIATE_TEST_SUITE_P(Workbooks, XlsRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Limits, xlsTakesExactlyItsLimitsAndXlsxTakesMore) {
    OutWorkbook wide = oneSheet("Sheet1", {std::vector<OutCell>(kXlsMaxColumns, OutCell::ofNumber(1))});
    WriteResult result;
    EXPECT_TRUE(xlsBytes(wide, result)) << describe(result);
    EXPECT_TRUE(xlsBytes(oneSheet("Sheet1", {{OutCell::ofText(std::string(kMaxTextLength, 'x'))}}), result));
    EXPECT_TRUE(xlsBytes(oneSheet(std::string(31, 'n'), {}), result));
    // 31 characters, not bytes.
    std::string chineseName;
    for (int i = 0; i < 31; ++i) {
        chineseName += "班";
    }
    EXPECT_TRUE(xlsBytes(oneSheet(chineseName, {}), result)) << describe(result);

    testing::ScratchFolder folder;
    wide.sheets[0].rows[0].push_back(OutCell::ofNumber(2));
    EXPECT_TRUE(saveWorkbook(wide, folder / "wide.xlsx").ok());
    const WriteResult tooLong = saveWorkbook(withRows(kXlsxMaxRows + 1), folder / "long.xlsx");
    EXPECT_EQ(tooLong.error, WriteError::TooManyRows);
    EXPECT_EQ(tooLong.limit, kXlsxMaxRows);
    EXPECT_EQ(describe(tooLong).find("请改为保存成 .xlsx"), std::string::npos) << "no .xlsx advice for an .xlsx";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"wide.xlsx"});
}

TEST(Describe, everyErrorHasAReasonAndSuccessHasNone) {
    EXPECT_EQ(describe(WriteResult{}), "");
    for (int e = static_cast<int>(WriteError::TooManyRows); e <= static_cast<int>(WriteError::CannotReplace); ++e) {
        EXPECT_FALSE(describe(static_cast<WriteError>(e)).empty()) << e;
        WriteResult r;
        r.error = static_cast<WriteError>(e);
        r.path = "/x/y.xls";
        EXPECT_EQ(describe(r).rfind("无法保存“/x/y.xls”：", 0), 0u) << describe(r);
    }
}

}  // namespace
}  // namespace quorvel::workbook
