// SHA-256 through libcrypto against the standard test vectors, and the canonical forms: rosters that
// differ in one field, in order, in an empty against a missing cell, all give different fingerprints.

#include <gtest/gtest.h>

#include <set>

#include "record/Fingerprints.h"
#include "record/Sha256.h"
#include "text/Gb18030.h"

namespace quorvel::record {
namespace {

// Builds small rosters, extra columns, rules and results in memory, turns them into canonical text
// and compares the texts or their SHA-256 fingerprints. Roster literals are UTF-8 and pass through
// text::gbk into a ReportList or ExtraTable; rosterCanonicalForm reads those, and fingerprintOf
// hashes the text it gives. Distinctness is checked by inserting into a std::set, where a repeat
// fails to insert. A helper whose hashing fails records the failure and returns an empty string,
// so the test goes on to its comparison.
std::string hexOf(std::string_view bytes) {
    std::string error;
    const auto digest = sha256(bytes, error);
    EXPECT_TRUE(digest) << error;
    return digest ? hexDigits(*digest) : "";
}

TEST(Sha256, givesTheStandardTestVectors) {
    EXPECT_EQ(hexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes fill one 64-byte block too far for the padding: 56 + 1 + 8 is 65, so the
    // length spills into a second block.
    EXPECT_EQ(hexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hexOf(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, isShownAsEightGroupsOfEightHexDigits) {
    std::string error;
    const auto digest = sha256("abc", error);
    // An ASSERT, because the next line dereferences the digest.
    ASSERT_TRUE(digest) << error;
    EXPECT_EQ(groupedHex(*digest), "ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad");
}

using Rows = std::vector<std::vector<std::string>>;  // UTF-8

ui::ReportList stagingOf(const Rows& rows) {
    ui::ReportList list(ui::stagingColumns());
    for (const auto& cells : rows) {
        const int row = list.insertRow(list.rowCount());
        for (std::size_t column = 0; column < cells.size(); ++column) {
            list.setCellText(row, static_cast<int>(column), text::gbk(cells[column]));
        }
    }
    return list;
}

// Each row is a student number followed by that student's cells, for the one column declared here;
// a row must hold at least the number. `kind` lets two tables differ in nothing but what the
// column counts as.
tables::ExtraTable extrasOf(const Rows& rows, tables::ExtraColumn::Kind kind = tables::ExtraColumn::Kind::Category) {
    tables::ExtraTable table;
    table.columns = {{text::gbk("住校"), kind}};
    for (const auto& row : rows) {
        table.numbers.push_back(text::gbk(row[0]));
        std::vector<std::string> cells;
        // Starts after the number, so {"2024001"} gives a row with no cells while {"2024001", ""}
        // gives one empty cell; the two must not fall together.
        for (std::size_t i = 1; i < row.size(); ++i) {
            cells.push_back(text::gbk(row[i]));
        }
        table.cells.push_back(cells);
    }
    return table;
}

std::string fingerprint(const std::string& form) {
    std::string error;
    const auto shown = fingerprintOf(form, error);
    EXPECT_TRUE(shown) << error;
    return shown.value_or("");
}

TEST(RosterFingerprint, rostersThatDifferInOneThingAllDiffer) {
    const Rows base = {{"2024001", "张三", "男", "90", "80", "170", ""},
                       {"2024002", "李四", "女", "85", "95", "180", ""}};
    const tables::ExtraTable extras = extrasOf({{"2024001", "是"}, {"2024002", "否"}});
    struct Case {
        const char* name;
        std::string form;
    };
    // A null table stands for a roster without extra columns, which is another thing than a table
    // whose cells are empty.
    const auto form = [](const Rows& rows, const tables::ExtraTable* table) {
        const ui::ReportList staging = stagingOf(rows);
        return rosterCanonicalForm(staging, table);
    };
    Rows oneScore = base;
    oneScore[1][4] = "96";
    Rows swapped = {base[1], base[0]};
    Rows shifted = base;  // the same characters, moved from one field to the next
    shifted[0][1] = "张";
    shifted[0][2] = "三男";
    // A tab also separates the fields of the canonical form, so one inside a name has to come out
    // escaped.
    Rows tabInName = base;
    tabInName[0][1] = "张\t三";
    Rows oneRow = {base[0]};
    const tables::ExtraTable otherValue = extrasOf({{"2024001", "是"}, {"2024002", "是"}});
    const tables::ExtraTable emptyCell = extrasOf({{"2024001", ""}, {"2024002", "否"}});
    const tables::ExtraTable missingCell = extrasOf({{"2024001"}, {"2024002", "否"}});
    const tables::ExtraTable asSubject =
        extrasOf({{"2024001", "是"}, {"2024002", "否"}}, tables::ExtraColumn::Kind::Subject);
    const std::vector<Case> cases = {
        {"base", form(base, nullptr)},
        {"one score", form(oneScore, nullptr)},
        {"order", form(swapped, nullptr)},
        {"field boundary", form(shifted, nullptr)},
        {"tab in a name", form(tabInName, nullptr)},
        {"one row fewer", form(oneRow, nullptr)},
        {"with extras", form(base, &extras)},
        {"an extra value", form(base, &otherValue)},
        {"an empty extra cell", form(base, &emptyCell)},
        {"a missing extra cell", form(base, &missingCell)},
        {"a subject, not a category", form(base, &asSubject)},
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        // Each fingerprint is held against all those before it, so the eleven cases cover 55
        // pairs, not only each against the base.
        EXPECT_TRUE(seen.insert(fingerprint(c.form)).second) << c.name << " shares a fingerprint with a case before it";
    }
    // The two lists are built separately. Without this check, a form that took in something
    // changing from call to call would pass the loop above.
    EXPECT_EQ(fingerprint(form(base, nullptr)), fingerprint(form(base, nullptr)));
}

TEST(RulesFingerprint, noRulesIsTheTextNoRulesAndEachRuleCounts) {
    EXPECT_EQ(rulesCanonicalForm({}), "无规则");
    rules::DivisionRules locked;
    locked.locks.push_back({"a", "2024001", 3});
    rules::DivisionRules otherClass;
    otherClass.locks.push_back({"a", "2024001", 4});
    rules::DivisionRules together;
    together.groups.together.push_back({"g1", {"2024001", "2024002"}});
    rules::DivisionRules apart;
    // The same group name and members as in `together`, so only the kind of rule can tell the two
    // texts apart.
    apart.groups.apart.push_back({"g1", {"2024001", "2024002"}});
    std::set<std::string> seen;
    for (const rules::DivisionRules* rules : {&locked, &otherClass, &together, &apart}) {
        EXPECT_TRUE(seen.insert(rulesCanonicalForm(ruleLines(*rules))).second);
    }
    // Each member is a field of its own after the kind and the group's name.
    EXPECT_EQ(ruleLines(together).front(), (std::vector<std::string>{"同班", "g1", "2024001", "2024002"}));
}

TEST(ResultFingerprint, isTakenInNumberOrderWhateverTheListsOrder) {
    ui::ReportList list(ui::studentColumns());
    for (const auto& [number, classNumber] : {std::pair{"2024003", "2"}, {"2024001", "1"}, {"2024002", "2"}}) {
        const int row = list.insertRow(list.rowCount());
        list.setCellText(row, 0, number);
        // resultOf takes the number from column 0 and the class from column 6, the latter as text
        // to be turned into an integer.
        list.setCellText(row, 6, classNumber);
    }
    const std::vector<Placement> result = resultOf(list);
    EXPECT_EQ(result, (std::vector<Placement>{{"2024001", 1}, {"2024002", 2}, {"2024003", 2}}));
    std::vector<Placement> moved = result;
    // Moves 2024002 from class 2 to class 1; numbers, order and count stay, so the class alone
    // must change the fingerprint.
    moved[1].classNumber = 1;
    EXPECT_NE(fingerprint(resultCanonicalForm(moved)), fingerprint(resultCanonicalForm(result)));
}

}  // namespace
}  // namespace quorvel::record
