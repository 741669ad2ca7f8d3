/*
 * Turns a roster, a set of rules and a result into canonical text, and hashes such text with
 * SHA-256. The roster goes the whole way in rosterFingerprint, which reads the extra table, builds
 * the form and hashes it. Rules and result go in steps that the caller joins: ruleLines or
 * resultOf gathers the data, the matching canonical form function writes it, and fingerprintOf
 * hashes that. A change to a label, a separator or the order of fields therefore changes the
 * fingerprints.
 */
#include "record/Fingerprints.h"

#include <algorithm>

#include "record/RecordText.h"
#include "record/Sha256.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::record {
namespace {

// Writes the fields as given, so callers escape free text first; a raw tab or LF in one would read
// as a separator.
void appendLine(std::string& form, const std::vector<std::string>& escaped) {
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        form += i > 0 ? "\t" : "";
        form += escaped[i];
    }
    form += '\n';
}

std::string utf8Of(std::string_view gbk) { return text::gb18030ToUtf8Lossy(gbk); }

}  // namespace

std::string rosterCanonicalForm(const ui::ReportList& staging, const tables::ExtraTable* extras) {
    std::string form;
    appendLine(form, {"名册", std::to_string(staging.rowCount()), std::to_string(staging.columnCount())});
    for (int row = 0; row < staging.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < staging.columnCount(); ++column) {
            cells.push_back(escapedGbkField(staging.cellText(row, column)));
        }
        appendLine(form, cells);
    }
    // A null table and an empty one both add nothing, so the two cases share one fingerprint.
    if (extras == nullptr || extras->empty()) {
        return form;
    }
    appendLine(form, {"附加列", std::to_string(extras->cells.size()), std::to_string(extras->columns.size())});
    std::vector<std::string> titles;
    // Two fields a column, kind before title, so two columns make four fields on this line.
    for (const tables::ExtraColumn& column : extras->columns) {
        titles.push_back(column.kind == tables::ExtraColumn::Kind::Subject ? "学科" : "类别");
        titles.push_back(escapedGbkField(column.title));
    }
    appendLine(form, titles);
    for (std::size_t row = 0; row < extras->cells.size(); ++row) {
        // Rows are counted by their cells; a row without an entry in numbers still gets its
        // leading field, left empty.
        std::vector<std::string> cells{escapedGbkField(row < extras->numbers.size() ? extras->numbers[row] : "")};
        for (const std::string& cell : extras->cells[row]) {
            cells.push_back(escapedGbkField(cell));
        }
        appendLine(form, cells);
    }
    return form;
}

std::optional<std::string> rosterFingerprint(const ui::ReportList& staging, const tables::DataPaths& paths,
                                             std::string& error) {
    std::string extraError;
    const std::optional<tables::ExtraTable> extras = tables::readExtraTable(paths, extraError);
    // No table and no error text means the roster has no extra columns, and the form is made
    // without them; only an error text ends the work.
    if (!extras && !extraError.empty()) {
        error = text::gb18030ToUtf8Lossy(extraError);
        return std::nullopt;
    }
    return fingerprintOf(rosterCanonicalForm(staging, extras ? &*extras : nullptr), error);
}

std::vector<std::vector<std::string>> ruleLines(const rules::DivisionRules& rules) {
    std::vector<std::vector<std::string>> lines;
    for (const rules::Lock& lock : rules.locks) {
        lines.push_back({"指定班级", utf8Of(lock.key), utf8Of(lock.number), std::to_string(lock.classNumber)});
    }
    // The pairs hold pointers, so the groups are not copied for the loop. The 同班 lines all come
    // before the 分开 lines.
    for (const auto& [kind, groups] :
         {std::pair{"同班", &rules.groups.together}, std::pair{"分开", &rules.groups.apart}}) {
        for (const rules::StudentGroup& group : *groups) {
            std::vector<std::string> line{kind, utf8Of(group.key)};
            for (const std::string& number : group.numbers) {
                line.push_back(utf8Of(number));
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string rulesCanonicalForm(const std::vector<std::vector<std::string>>& lines) {
    if (lines.empty()) {
        return std::string(kNoRules);
    }
    std::string form;
    for (const auto& line : lines) {
        form += joinedFields(line) + '\n';
    }
    return form;
}

std::vector<Placement> resultOf(const ui::ReportList& divisionList) {
    std::vector<Placement> result;
    result.reserve(static_cast<std::size_t>(divisionList.rowCount()));
    // The class is read from the last column, the 学号 from the first.
    const int classColumn = divisionList.columnCount() - 1;
    for (int row = 0; row < divisionList.rowCount(); ++row) {
        result.push_back(
            {utf8Of(divisionList.cellText(row, 0)), text::toInteger(divisionList.cellText(row, classColumn))});
    }
    // Bytes decide, not numeric values: "10" comes before "9". RecordReader checks the order of
    // the student lines with the same comparison.
    std::stable_sort(result.begin(), result.end(),
                     [](const Placement& a, const Placement& b) { return a.number < b.number; });
    return result;
}

std::string resultCanonicalForm(const std::vector<Placement>& result) {
    std::string form;
    appendLine(form, {"结果", std::to_string(result.size())});
    for (const Placement& placement : result) {
        appendLine(form, {escapedField(placement.number), std::to_string(placement.classNumber)});
    }
    return form;
}

std::optional<std::string> fingerprintOf(const std::string& canonicalForm, std::string& error) {
    const std::optional<Digest> digest = sha256(canonicalForm, error);
    return digest ? std::optional(groupedHex(*digest)) : std::nullopt;
}

}  // namespace quorvel::record
