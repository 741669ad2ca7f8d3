// Columns for the fields a roster's first row does not name: the mapping's rules, the import window
// asking for it and importing by it, and the roster check naming the columns still missing; and the
// kinds asked for extra columns, resolved against the same titles.

#include <gtest/gtest.h>

#include "core/Paths.h"
#include "import/ColumnMapping.h"
#include "import/ImportWindow.h"
#include "import/RosterCheck.h"
#include "import/Staging.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"

namespace quorvel::import {
namespace {

using testing::TestSession;
using testing::utf8;
using workbook::OutCell;

// Titles and fields are GBK inside the program, while the literals here are UTF-8, so inputs pass
// through this function and results come back through utf8All.
std::vector<std::string> gbkAll(const std::vector<std::string>& utf8Texts) {
    std::vector<std::string> out;
    for (const auto& t : utf8Texts) {
        out.push_back(text::gbk(t));
    }
    return out;
}

std::vector<std::string> utf8All(const std::vector<std::string>& gbkTexts) {
    std::vector<std::string> out;
    for (const auto& t : gbkTexts) {
        out.push_back(utf8(t));
    }
    return out;
}

// The three title rows differ only in what the import has to ask about: nothing for the template,
// both scores for the subject titles, the total for the last. In the subject titles the scores
// stand at columns 3 and 4, counted from 0.
const std::vector<std::string> kTemplateTitles = {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"};
const std::vector<std::string> kSubjectTitles = {"学号", "姓名", "性别", "语文", "数学", "总分"};
const std::vector<std::string> kNoTotalTitles = {"学号", "姓名", "性别", "指标分数一", "指标分数二"};

// Builds a mapping from the listed fields alone. A field not listed keeps the default source,
// which means that no column was chosen for it, and if a field is listed twice the later entry
// stands.
ColumnMapping mapped(std::vector<std::pair<int, FieldSource>> sources) {
    ColumnMapping mapping;
    for (const auto& [field, source] : sources) {
        mapping.sources[static_cast<std::size_t>(field)] = source;
    }
    return mapping;
}

TEST(ColumnMapping, unmatchedAndMissingFieldsFollowTheTitlesByteForByte) {
    EXPECT_TRUE(unmatchedFields(gbkAll(kTemplateTitles)).empty());
    // 语文 and 数学 are not guessed to be the scores; a field counts as matched only by its own title.
    EXPECT_EQ(unmatchedFields(gbkAll(kSubjectTitles)), (std::vector<int>{kFirstScoreField, kSecondScoreField}));
    // A trailing blank or another order of the same titles: the run matches exactly, and so does this.
    EXPECT_EQ(unmatchedFields(gbkAll({"总分", "学号 ", "性别", "指标分数一", "指标分数二", "姓名"})),
              (std::vector<int>{kNumberField}));
    // A single column without a title matches no field, so all six are reported.
    EXPECT_EQ(unmatchedFields({""}).size(), 6u);

    const auto titles = gbkAll(kSubjectTitles);
    // With an empty mapping the missing fields are the unmatched ones. The next check gives the
    // first score a column, which takes just that field off the list.
    EXPECT_EQ(utf8All(missingFields(titles, {})), (std::vector<std::string>{"指标分数一", "指标分数二"}));
    EXPECT_EQ(utf8All(missingFields(titles, mapped({{kFirstScoreField, FieldSource::fromColumn(3)}}))),
              (std::vector<std::string>{"指标分数二"}));
}

TEST(ColumnMapping, theSumNeedsASourceForEachScore) {
    const auto subjects = gbkAll(kSubjectTitles);
    // Both score titles are in this roster, so the sum is possible without a mapping; a source may
    // be a title or a chosen column.
    EXPECT_TRUE(canSumScores(gbkAll(kNoTotalTitles), {}));
    EXPECT_FALSE(canSumScores(subjects, {}));
    // One score is not enough, since the other would have nothing to add.
    EXPECT_FALSE(canSumScores(subjects, mapped({{kFirstScoreField, FieldSource::fromColumn(3)}})));
    EXPECT_TRUE(canSumScores(subjects, mapped({{kFirstScoreField, FieldSource::fromColumn(3)},
                                               {kSecondScoreField, FieldSource::fromColumn(4)}})));

    // Neither score has a source here, and the message names the first one that lacks it.
    EXPECT_EQ(mappingError(subjects, mapped({{kTotalField, FieldSource::sumOfScores()}})),
              "总分 cannot be the sum of the scores: the roster has no column for 指标分数一");
    // The sum is accepted as a source for the total only. A score taken from the sum of the scores
    // would depend on itself.
    EXPECT_NE(mappingError(subjects, mapped({{kFirstScoreField, FieldSource::sumOfScores()}})), "");
    // The last column is a valid choice, the one after it is not.
    EXPECT_EQ(mappingError(subjects, mapped({{kFirstScoreField, FieldSource::fromColumn(5)}})), "");
    EXPECT_NE(mappingError(subjects, mapped({{kFirstScoreField, FieldSource::fromColumn(6)}})), "");
}

TEST(ColumnMapping, theDropDownListsEveryColumnAndTheSumOnlyForTheTotal) {
    // The middle column has no title, so the list must offer it by its place: index 1 is shown as
    // 第2列, counted from one for the user.
    const auto titles = gbkAll({"学号", "", "语文"});
    const auto score = columnOptions(titles, kFirstScoreField);
    std::vector<std::string> texts;
    for (const auto& option : score) {
        texts.push_back(utf8(option.text));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"（不导入）", "学号", "第2列", "语文"}));
    // The first option stands for not importing the field and carries the default source, the same
    // as a field with no entry in the mapping.
    EXPECT_EQ(score[0].source, FieldSource{});
    // That option shifts the list by one, so option 3 is column 2. Taking the list position for
    // the column would import the neighbouring one.
    EXPECT_EQ(score[3].source, FieldSource::fromColumn(2));
    const auto total = columnOptions(titles, kTotalField);
    // The option not to import, three columns and the sum. The sum stands last, so the column
    // positions are the same in the lists for the scores and for the total.
    ASSERT_EQ(total.size(), 5u);
    EXPECT_EQ(utf8(total.back().text), "两项分数之和");
    EXPECT_EQ(total.back().source, FieldSource::sumOfScores());
}

// One request by titles. The pairs in columns are field and title, while those in expected are
// field and resolved source; expected is not looked at when the case has an error.
struct RequestCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> columns;  // UTF-8
    bool totalFromScores;
    std::vector<std::pair<int, FieldSource>> expected;
    const char* error;  // "" when it resolves
};

class ColumnRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ColumnRequests, resolveAgainstTheTitles) {
    const RequestCase& c = GetParam();
    ColumnRequest request;
    for (const auto& [field, title] : c.columns) {
        request.columns.emplace_back(text::gbk(field), text::gbk(title));
    }
    request.totalFromScores = c.totalFromScores;
    // 语文 stands at columns 3 and 5, and a request for it must resolve to 3. The last column has no
    // title, and the emptyTitle case checks that an empty request does not find it.
    const ResolvedMapping resolved =
        resolveColumnRequest(gbkAll({"学号", "姓名", "性别", "语文", "数学", "语文", ""}), request);
    EXPECT_EQ(resolved.error, c.error);
    // On an error the mapping has to be the default one, so a caller never gets the part that was
    // resolved before the error.
    EXPECT_EQ(resolved.mapping, std::string(c.error).empty() ? mapped(c.expected) : ColumnMapping{});
}

// scoresAndTheirSum names the second score first to show that the order of the pairs does not
// matter. The sum is checked against the scores the same request maps, so it resolves there but
// not with one score alone. totalTwice fails although its title exists, because the total cannot
// have two sources.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnRequests,
    ::testing::Values(
        RequestCase{"bothScores",
                    {{"指标分数一", "语文"}, {"指标分数二", "数学"}},
                    false,
                    {{kFirstScoreField, FieldSource::fromColumn(3)}, {kSecondScoreField, FieldSource::fromColumn(4)}},
                    ""},
        RequestCase{"scoresAndTheirSum",
                    {{"指标分数二", "数学"}, {"指标分数一", "语文"}},
                    true,
                    {{kFirstScoreField, FieldSource::fromColumn(3)},
                     {kSecondScoreField, FieldSource::fromColumn(4)},
                     {kTotalField, FieldSource::sumOfScores()}},
                    ""},
        RequestCase{"aFieldThatHasItsColumnMayBeRedirected",
                    {{"姓名", "学号"}},
                    false,
                    {{kNameField, FieldSource::fromColumn(0)}},
                    ""},
        RequestCase{"sumWithoutScores",
                    {},
                    true,
                    {},
                    "总分 cannot be the sum of the scores: the roster has no column for 指标分数一"},
        RequestCase{"sumWithOneScore",
                    {{"指标分数一", "语文"}},
                    true,
                    {},
                    "总分 cannot be the sum of the scores: the roster has no column for 指标分数二"},
        RequestCase{"noSuchTitle",
                    {{"指标分数一", "英语"}},
                    false,
                    {},
                    "the roster has no column titled '英语' (for 指标分数一)"},
        RequestCase{
            "emptyTitle", {{"指标分数一", ""}}, false, {}, "the roster has no column titled '' (for 指标分数一)"},
        RequestCase{"fieldTwice",
                    {{"指标分数一", "语文"}, {"指标分数一", "数学"}},
                    false,
                    {},
                    "指标分数一 is given a column twice"},
        RequestCase{"totalTwice", {{"总分", "数学"}}, true, {}, "总分 is given a column and the sum of the scores"},
        RequestCase{"notAField",
                    {{"班级", "语文"}},
                    false,
                    {},
                    "'班级' is not a roster field (学号, 姓名, 性别, 指标分数一, 指标分数二, 总分)"}),
    [](const auto& row) { return std::string(row.param.name); });

// One request for the kinds of extra columns. The pairs in columns map fields as in RequestCase,
// and expected holds column indexes with their kinds, left empty where the case has an error.
struct KindRequestCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> columns;  // UTF-8
    std::vector<std::pair<std::string, ExtraKind>> kinds;      // title UTF-8
    std::vector<ColumnKind> expected;
    const char* error;  // "" when it resolves
};

class KindRequests : public ::testing::TestWithParam<KindRequestCase> {};

// A title two columns share names the first, as --column's titles do; an error leaves no kind and no
// mapping behind.
TEST_P(KindRequests, resolveToExtraColumnsOnly) {
    const KindRequestCase& c = GetParam();
    ColumnRequest request;
    for (const auto& [field, title] : c.columns) {
        request.columns.emplace_back(text::gbk(field), text::gbk(title));
    }
    for (const auto& [title, kind] : c.kinds) {
        request.kinds.emplace_back(text::gbk(title), kind);
    }
    // The six field titles take columns 0 to 5. 原小学 stands at 6 and again at 8, 语文 at 7, and the
    // last column has no title.
    const ResolvedMapping resolved = resolveColumnRequest(
        gbkAll({"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "原小学", "语文", "原小学", ""}), request);
    EXPECT_EQ(resolved.error, c.error);
    EXPECT_EQ(resolved.kinds, c.expected);
    // The kinds are already compared above, as expected is empty for an error. The mapping needs
    // its own check because aColumnReadIntoAField asks for a valid column before its kind fails.
    if (!std::string(c.error).empty()) {
        EXPECT_TRUE(resolved.mapping.empty());
    }
}

// eachInTheOrderGiven expects column 7 before column 6, so the result follows the request and not
// the sheet. In aColumnReadIntoAField the first kind is valid and the second is not; the empty
// result shows that the valid one is dropped as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, KindRequests,
    ::testing::Values(
        KindRequestCase{
            "theFirstColumnOfTheTitle", {}, {{"原小学", ExtraKind::Category}}, {{6, ExtraKind::Category}}, ""},
        KindRequestCase{"eachInTheOrderGiven",
                        {},
                        {{"语文", ExtraKind::Subject}, {"原小学", ExtraKind::Category}},
                        {{7, ExtraKind::Subject}, {6, ExtraKind::Category}},
                        ""},
        KindRequestCase{"noSuchTitle",
                        {},
                        {{"英语", ExtraKind::Subject}},
                        {},
                        "the roster has no column titled '英语' (to keep as 学科)"},
        KindRequestCase{
            "emptyTitle", {}, {{"", ExtraKind::Category}}, {}, "the roster has no column titled '' (to keep as 类别)"},
        KindRequestCase{"aField",
                        {},
                        {{"学号", ExtraKind::Category}},
                        {},
                        "'学号' is one of the six roster fields, not an extra column with a kind"},
        KindRequestCase{"aColumnReadIntoAField",
                        {{"指标分数一", "语文"}},
                        {{"原小学", ExtraKind::Category}, {"语文", ExtraKind::Subject}},
                        {},
                        "'语文' is read into 指标分数一, not kept as an extra column with a kind"},
        KindRequestCase{"theSameTitleTwice",
                        {},
                        {{"原小学", ExtraKind::Category}, {"原小学", ExtraKind::Subject}},
                        {},
                        "'原小学' is given a kind twice"}),
    [](const auto& row) { return std::string(row.param.name); });

// A roster workbook (texts UTF-8): the titles, then one row per student; from the fourth column on
// (the scores) a cell is a number unless it is empty.
std::filesystem::path writeRoster(const std::filesystem::path& path, const std::vector<std::string>& titles,
                                  const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<OutCell>> cells;
    // A reference into a growing vector: it is filled completely before the next emplace_back,
    // which may move the rows and leave it dangling. The same holds for the row reference in the
    // loop below.
    auto& head = cells.emplace_back();
    for (const auto& title : titles) {
        head.push_back(OutCell::ofText(title));
    }
    for (const auto& row : rows) {
        auto& out = cells.emplace_back();
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string& value = row[column];
            // Columns 0 to 2 stay texts, so 001 keeps its zeros. An empty score has to be a text
            // cell, because std::stod throws on an empty string.
            const bool number = column >= 3 && !value.empty();
            out.push_back(number ? OutCell::ofNumber(std::stod(value)) : OutCell::ofText(value));
        }
    }
    workbook::OutWorkbook book;
    book.sheets = {{"Sheet1", std::move(cells)}};
    // The extension of the path selects the file format. The path is handed back so that a caller
    // can write the roster and keep its name in one expression.
    EXPECT_TRUE(workbook::saveWorkbook(book, path).ok());
    return path;
}

// The rows fit both the template's titles and the subject titles. Each total is the sum of its
// scores, such as 90 + 85.5 = 175.5, and the test that lets the import compute the total depends
// on this.
const std::vector<std::vector<std::string>> kStudents = {
    {"001", "张三", "男", "90", "85.5", "175.5"},
    {"002", "李四", "女", "80", "70", "150"},
    {"003", "王五", "男", "60", "65", "125"},
};

// The roster table's six fields, record by record (UTF-8).
std::vector<std::vector<std::string>> rosterRecords(TestSession& session) {
    std::vector<std::vector<std::string>> records;
    auto& store = session.store;
    // The import may have left the roster table open, so either opening it now or finding it
    // current already is accepted.
    EXPECT_TRUE(store.open(session.context.paths.roster()) || store.isCurrent(session.context.paths.roster()));
    store.goToFirst();
    while (!store.afterLast()) {
        auto& record = records.emplace_back();
        // The table's fields are numbered from 1, unlike the field constants that index a
        // mapping's sources, so the records below start with 学号 at index 0.
        for (int field = 1; field <= 6; ++field) {
            record.push_back(utf8(tables::fieldText(store.read(field))));
        }
        // This moves the loop on; without it afterLast() would never become true.
        store.skip();
    }
    store.close();
    return records;
}

// The import window as the user drives it: choose the workbook (answering the column question with
// `answer`, counting the questions), start.
// The file dialog's answer is scripted on the session's desktop.
struct AskingWindow : core::ImportWindowHost {
    std::filesystem::path workbook;
    // Left empty, it stands for a user who cancels the question.
    std::function<std::optional<ColumnMapping>(const ColumnQuestion&)> answer;
    std::vector<ColumnQuestion> questions;

    // The callback is set before chooseWorkbook because the question is asked while the workbook
    // is being chosen. The mapping it returns is then in place when runImport reads the rows.
    core::Outcome runModal(core::CommandContext& context) override {
        ImportWindow window(context);
        window.created();
        window.askForColumns = [this](const ColumnQuestion& question) {
            // The question is recorded before it is answered, so a cancelled one is counted too.
            questions.push_back(question);
            return answer ? answer(question) : std::nullopt;
        };
        window.chooseWorkbook();
        window.runImport();
        return window.commandOutcome();
    }
};

// What one import left behind, copied out as UTF-8 texts so that the results outlive the session
// and two imports can be compared.
struct Imported {
    std::vector<std::vector<std::string>> records;
    std::vector<ColumnQuestion> questions;
    std::vector<std::string> checkLines;  // the roster check's lines, UTF-8
    std::string checkMessage;             // the message box titled 提示, "" when none
    std::vector<std::string> staged;      // the staging list, one tab-separated line a student
};

// Runs a whole import in a session of its own: write the roster, choose it, answer the column
// question, import, then collect the results. An answer of nullptr cancels the question if it
// comes up.
Imported importWith(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
                    std::function<std::optional<ColumnMapping>(const ColumnQuestion&)> answer) {
    TestSession session;
    AskingWindow host;
    host.workbook = writeRoster(session.dir.path() / "roster.xlsx", titles, rows);
    // The dialog's answer must be queued before the command starts, as AskingWindow does not
    // supply it.
    session.desktop.fileAnswers.push_back(host.workbook);
    host.answer = std::move(answer);
    // Only the address is stored, so host is declared in this function and lives past the command.
    session.context.importWindow = &host;
    EXPECT_TRUE(runImportCommand(session.context).isDone());

    Imported result;
    result.questions = host.questions;
    for (const auto& message : session.desktop.messages) {
        // Messages with other titles are passed over. If several had this title, the last one
        // would be kept.
        if (utf8(message.title) == "提示") {
            result.checkMessage = utf8(message.text);
        }
    }
    for (const auto& line :
         rosterFindingLines(checkRoster(session.store, session.context.paths, session.window.missingRosterColumns))) {
        result.checkLines.push_back(utf8(line));
    }
    const auto& staging = session.window.stagingList;
    for (int row = 0; row < staging.rowCount(); ++row) {
        std::string line;
        for (int column = 0; column < staging.columnCount(); ++column) {
            // A tab follows each cell, the last one included, so an empty cell still shows as a
            // gap and a shifted value makes the lines differ.
            line += utf8(staging.cellText(row, column)) + "\t";
        }
        result.staged.push_back(line);
    }
    // Read last, because rosterRecords closes the store that the roster check above works with.
    result.records = rosterRecords(session);
    return result;
}

TEST(ImportWindowColumns, theTemplatesTitlesAskNothingAndImportAsBefore) {
    bool asked = false;
    const Imported imported = importWith(kTemplateTitles, kStudents, [&](const ColumnQuestion&) {
        // The flag is set by the callback itself, next to the recorded questions, so the test has
        // two independent signs that nothing was asked.
        asked = true;
        return std::nullopt;
    });
    EXPECT_FALSE(asked);
    EXPECT_TRUE(imported.questions.empty());
    ASSERT_EQ(imported.records.size(), 3u);
    EXPECT_EQ(imported.records[0], (std::vector<std::string>{"001", "张三", "男", "90", "85.5", "175.5"}));
    EXPECT_TRUE(imported.checkLines.empty());
    EXPECT_EQ(imported.checkMessage, "");
}

TEST(ImportWindowColumns, subjectTitlesAskForBothScoresAndImportLikeTheRenamedRoster) {
    // The same students under the template's titles are the reference. The callback is nullptr,
    // since those titles leave nothing to ask.
    const Imported renamed = importWith(kTemplateTitles, kStudents, nullptr);
    const Imported subjects = importWith(kSubjectTitles, kStudents, [](const ColumnQuestion& question) {
        ColumnMapping mapping;
        mapping.sources[kFirstScoreField] = FieldSource::fromColumn(3);
        mapping.sources[kSecondScoreField] = FieldSource::fromColumn(4);
        // The question passes on the roster's titles unchanged and in sheet order, which is what
        // makes 3 and 4 the right columns for 语文 and 数学.
        EXPECT_EQ(utf8All(question.titles), kSubjectTitles);
        return std::optional(mapping);
    });
    ASSERT_EQ(subjects.questions.size(), 1u);
    EXPECT_EQ(subjects.questions[0].fields, (std::vector<int>{kFirstScoreField, kSecondScoreField}));
    // Records and staging list are both compared, because the mapping has to take effect in the
    // table as well as in what the window shows.
    EXPECT_EQ(subjects.records, renamed.records);
    EXPECT_EQ(subjects.staged, renamed.staged);
    EXPECT_TRUE(subjects.checkLines.empty());
}

TEST(ImportWindowColumns, aCancelledQuestionLeavesTheScoresEmptyAndTheCheckSaysSoFirst) {
    // Cancelling does not stop the import. The three students come in, and 总分 keeps its 175.5
    // because its own title matched, although both scores are empty.
    const Imported imported = importWith(kSubjectTitles, kStudents, nullptr);
    ASSERT_EQ(imported.questions.size(), 1u);
    ASSERT_EQ(imported.records.size(), 3u);
    EXPECT_EQ(imported.records[0], (std::vector<std::string>{"001", "张三", "男", "", "", "175.5"}));
    EXPECT_EQ(imported.checkLines,
              (std::vector<std::string>{"缺少列：指标分数一，该项全部按0分计", "缺少列：指标分数二，该项全部按0分计"}));
    // The message gives the missing columns first, then a blank line and the summary. None of the
    // three students is counted as left out of the classes, since a missing score counts as 0 and
    // their 性别 is known.
    EXPECT_EQ(imported.checkMessage,
              "缺少列：指标分数一，该项全部按0分计。\n"
              "缺少列：指标分数二，该项全部按0分计。\n\n"
              "名册共3名学生，其中0名不会分到任何班级。");
}

TEST(ImportWindowColumns, theTotalAsTheSumEqualsTheRosterWithItsTotalColumn) {
    // 赵六 has no scores and so no total: empty, as in the roster that has the column.
    std::vector<std::vector<std::string>> students = kStudents;
    // A sum of two empty scores must stay empty. Written as 0 it would differ from the roster that
    // has the column, where the cell is blank.
    students.push_back({"004", "赵六", "女", "", "", ""});
    const Imported withTotal = importWith(kTemplateTitles, students, nullptr);
    std::vector<std::vector<std::string>> withoutTotal = students;
    for (auto& row : withoutTotal) {
        // Dropping the last cell removes 总分, so each row has the five columns of kNoTotalTitles.
        row.pop_back();
    }
    const Imported summed = importWith(kNoTotalTitles, withoutTotal, [](const ColumnQuestion& question) {
        // Both scores have their own titles, so the total is the only field the question asks
        // about.
        EXPECT_EQ(question.fields, (std::vector<int>{kTotalField}));
        ColumnMapping mapping;
        mapping.sources[kTotalField] = FieldSource::sumOfScores();
        return std::optional(mapping);
    });
    // The records are compared as texts, so a computed 90 + 85.5 must come out as "175.5", exactly
    // as the total read from a cell does.
    EXPECT_EQ(summed.records, withTotal.records);
    EXPECT_EQ(summed.staged, withTotal.staged);
    EXPECT_EQ(summed.checkLines, withTotal.checkLines);
}

TEST(ImportWindowColumns, everyFieldMissingIsOneLineEachBeforeTheStudents) {
    // Neither title names a field, and the question is cancelled. The lines follow the order of
    // the fields, and each says what the gap means: no manual division by number, an empty name,
    // no class for anyone, or a score of 0.
    const Imported imported = importWith({"a", "b"}, {{"1", "2"}}, nullptr);
    EXPECT_EQ(
        imported.checkLines,
        (std::vector<std::string>{"缺少列：学号，该项全部为空，无法按学号手动分班", "缺少列：姓名，该项全部为空",
                                  "缺少列：性别，所有学生都不会分到任何班级", "缺少列：指标分数一，该项全部按0分计",
                                  "缺少列：指标分数二，该项全部按0分计", "缺少列：总分，该项全部按0分计"}));
}

TEST(ImportWindowColumns, anUnreadableWorkbookOrAnUntitledSheetAsksNothing) {
    TestSession session;
    const auto untitled = writeRoster(session.dir.path() / "untitled.xlsx", {"", ""}, {{"1", "2", "3", "4"}});
    // missing.xls is never written, so the first round has no titles to read at all. In the second
    // the workbook opens, but its two titles are empty, so there would be nothing to choose from
    // by name.
    for (const auto& workbook : {session.dir.path() / "missing.xls", untitled}) {
        ImportWindow window(session.context);
        window.created();
        bool asked = false;
        window.askForColumns = [&](const ColumnQuestion&) {
            asked = true;
            return std::nullopt;
        };
        session.desktop.fileAnswers.push_back(workbook);
        // The import itself is not started: the question belongs to choosing the workbook, so this
        // call alone decides whether it comes up.
        window.chooseWorkbook();
        EXPECT_FALSE(asked) << workbook;
    }
}

TEST(ImportWindowColumns, aNewWorkbookChoiceForgetsTheLastMapping) {
    TestSession session;
    const auto subjects = writeRoster(session.dir.path() / "s.xlsx", kSubjectTitles, kStudents);
    ImportWindow window(session.context);
    window.created();
    window.askForColumns = [](const ColumnQuestion&) {
        ColumnMapping mapping;
        // One mapped score is enough here, as the test only needs a mapping that is not empty.
        mapping.sources[kFirstScoreField] = FieldSource::fromColumn(3);
        return std::optional(mapping);
    };
    session.desktop.fileAnswers.push_back(subjects);
    window.chooseWorkbook();
    EXPECT_FALSE(window.columnMapping.empty());
    // Without a callback the second choice gets no answer, so a mapping found afterwards could
    // only be the one left from the first.
    window.askForColumns = nullptr;
    // The first choice used up its answer, so the path is queued again. It is the same file, which
    // shows that the mapping is dropped on every choice and not only when the path changes.
    session.desktop.fileAnswers.push_back(subjects);
    window.chooseWorkbook();
    EXPECT_TRUE(window.columnMapping.empty());
}

}  // namespace
}  // namespace quorvel::import
