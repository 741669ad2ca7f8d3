/*
 * Turns the choice of a sheet column for each roster field into a ColumnMapping, checks it against
 * the column titles and applies it to the store row by row. A request made by title goes through
 * resolveColumnRequest, which fills the mapping, has mappingError check it and only then settles
 * the kinds, since a column the mapping reads may not have one. writeMappedFields checks no column
 * range itself and writes into the store's current record, so the mapping must have been checked
 * and the record added before it runs. Titles and field names are compared as GBK bytes, while
 * error texts are built in UTF-8.
 */
#include "import/ColumnMapping.h"

#include <algorithm>

#include "import/CellText.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::import {
namespace {

// The comparison is exact, so a title with a trailing space does not name the field. The field
// indexes the names unchecked and must lie in 0 to kRosterFieldCount - 1.
bool hasTitle(const std::vector<std::string>& titles, int field) {
    return std::find(titles.begin(), titles.end(), rosterFieldNames()[static_cast<std::size_t>(field)]) != titles.end();
}

// Either kind of source counts, a sum as well as a column, and a column's range is not looked at
// here; mappingError refuses both bad cases before it relies on this for the total.
bool hasSource(const std::vector<std::string>& titles, const ColumnMapping& mapping, int field) {
    return hasTitle(titles, field) || mapping.sources[static_cast<std::size_t>(field)].kind != FieldSource::Kind::None;
}

std::string utf8(std::string_view gbk) { return text::gb18030ToUtf8Lossy(gbk); }

// The kinds asked for, each of the first column of its title, into `kinds`; or why one cannot be had.
// A kind belongs to a column the import keeps beyond the six fields (ImportWindow::isExtraColumn):
// any other column has none, and a kind given for it would be silently lost.
std::string resolveKinds(const std::vector<std::string>& titles, const ColumnRequest& request,
                         const ColumnMapping& mapping, std::vector<ColumnKind>& kinds) {
    for (const auto& [title, kind] : request.kinds) {
        const auto found = std::find(titles.begin(), titles.end(), title);
        // For a title that is not found this equals titles.size(), so it is no valid column until
        // the check below has passed.
        const int column = static_cast<int>(found - titles.begin());
        // The empty title is refused on its own because find would otherwise match it to the first
        // untitled column.
        if (title.empty() || found == titles.end()) {
            return "the roster has no column titled '" + utf8(title) + "' (to keep as " + utf8(kindName(kind)) + ")";
        }
        if (rosterFieldIndex(title)) {
            return "'" + utf8(title) + "' is one of the six roster fields, not an extra column with a kind";
        }
        // With 语文 mapped to 指标分数一, for example, a kind for 语文 ends here.
        if (const auto field = mapping.fieldReadFrom(column)) {
            return "'" + utf8(title) + "' is read into " + utf8(rosterFieldNames()[static_cast<std::size_t>(*field)]) +
                   ", not kept as an extra column with a kind";
        }
        // Equal titles resolve to the same first column, so comparing columns catches a repeated
        // title, even one that repeats the same kind.
        if (std::any_of(kinds.begin(), kinds.end(),
                        [column](const ColumnKind& given) { return given.column == column; })) {
            return "'" + utf8(title) + "' is given a kind twice";
        }
        kinds.push_back({column, kind});
    }
    return {};
}

}  // namespace

// The order must stay that of RosterField, whose values index this array. The names are converted
// once, on the first call, and the reference stays valid afterwards.
const std::array<std::string, kRosterFieldCount>& rosterFieldNames() {
    static const std::array<std::string, kRosterFieldCount> names = {text::gbk("学号"),       text::gbk("姓名"),
                                                                     text::gbk("性别"),       text::gbk("指标分数一"),
                                                                     text::gbk("指标分数二"), text::gbk("总分")};
    return names;
}

std::optional<int> rosterFieldIndex(std::string_view name) {
    const auto& names = rosterFieldNames();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? std::nullopt : std::optional(static_cast<int>(found - names.begin()));
}

bool ColumnMapping::empty() const {
    return std::all_of(sources.begin(), sources.end(),
                       [](const FieldSource& source) { return source.kind == FieldSource::Kind::None; });
}

// Two fields may read the same column; the lowest field is then the one returned. A column mapped
// to both 学号 and 姓名 gives 0.
std::optional<int> ColumnMapping::fieldReadFrom(int column) const {
    for (int field = 0; field < kRosterFieldCount; ++field) {
        const FieldSource& source = sources[static_cast<std::size_t>(field)];
        if (source.kind == FieldSource::Kind::Column && source.column == column) {
            return field;
        }
    }
    return std::nullopt;
}

std::vector<int> unmatchedFields(const std::vector<std::string>& titles) {
    std::vector<int> fields;
    for (int field = 0; field < kRosterFieldCount; ++field) {
        if (!hasTitle(titles, field)) {
            fields.push_back(field);
        }
    }
    return fields;
}

bool canSumScores(const std::vector<std::string>& titles, const ColumnMapping& mapping) {
    return hasSource(titles, mapping, kFirstScoreField) && hasSource(titles, mapping, kSecondScoreField);
}

std::vector<std::string> missingFields(const std::vector<std::string>& titles, const ColumnMapping& mapping) {
    std::vector<std::string> missing;
    for (int field = 0; field < kRosterFieldCount; ++field) {
        if (!hasSource(titles, mapping, field)) {
            missing.push_back(rosterFieldNames()[static_cast<std::size_t>(field)]);
        }
    }
    return missing;
}

// Reports only the first problem in field order. Both scores come before 总分, so once the total is
// reached a score's source is known to be either none or a column within the list.
std::string mappingError(const std::vector<std::string>& titles, const ColumnMapping& mapping) {
    for (int field = 0; field < kRosterFieldCount; ++field) {
        const FieldSource& source = mapping.sources[static_cast<std::size_t>(field)];
        const std::string name = utf8(rosterFieldNames()[static_cast<std::size_t>(field)]);
        if (source.kind == FieldSource::Kind::Column &&
            (source.column < 0 || source.column >= static_cast<int>(titles.size()))) {
            // Positions count from 0 but are shown from 1: position 7 against five titles is
            // reported as column 8.
            return name + " is mapped to column " + std::to_string(source.column + 1) +
                   ", which the sheet does not have";
        }
        if (source.kind == FieldSource::Kind::SumOfScores) {
            if (field != kTotalField) {
                return name + " cannot be the sum of the scores";
            }
            // The sum reads what the record holds, so a score filled from the sum itself cannot count.
            if (!canSumScores(titles, mapping)) {
                // When neither score has a source, only the first one is named.
                return "总分 cannot be the sum of the scores: the roster has no column for " +
                       utf8(rosterFieldNames()[hasSource(titles, mapping, kFirstScoreField) ? kSecondScoreField
                                                                                            : kFirstScoreField]);
            }
        }
    }
    return {};
}

std::vector<ColumnOption> columnOptions(const std::vector<std::string>& titles, int field) {
    std::vector<ColumnOption> options;
    // The default FieldSource has kind None, so choosing this entry leaves the field without a
    // source.
    options.push_back({text::gbk("（不导入）"), {}});
    for (std::size_t column = 0; column < titles.size(); ++column) {
        // The column at position 2 with an empty title is shown as 第3列. Columns with equal titles
        // look alike in the list but keep distinct positions in their sources.
        const std::string shown =
            titles[column].empty()
                ? text::gbk("第") + text::fromInteger(static_cast<std::int64_t>(column) + 1) + text::gbk("列")
                : titles[column];
        options.push_back({shown, FieldSource::fromColumn(static_cast<int>(column))});
    }
    if (field == kTotalField) {
        options.push_back({text::gbk("两项分数之和"), FieldSource::sumOfScores()});
    }
    return options;
}

ResolvedMapping resolveColumnRequest(const std::vector<std::string>& titles, const ColumnRequest& request) {
    ResolvedMapping resolved;
    // Drops whatever was filled in so far, so that a failed request never hands back half a
    // mapping.
    const auto fail = [&resolved](std::string error) {
        resolved.mapping = {};
        resolved.kinds.clear();
        resolved.error = std::move(error);
        return resolved;
    };
    for (const auto& [fieldName, title] : request.columns) {
        const auto field = rosterFieldIndex(fieldName);
        if (!field) {
            return fail("'" + utf8(fieldName) +
                        "' is not a roster field (学号, 姓名, 性别, 指标分数一, 指标分数二, 总分)");
        }
        FieldSource& source = resolved.mapping.sources[static_cast<std::size_t>(*field)];
        // Each accepted entry leaves its source as a column, which is how a second entry for the
        // same field is noticed.
        if (source.kind != FieldSource::Kind::None) {
            return fail(utf8(fieldName) + " is given a column twice");
        }
        const auto column = std::find(titles.begin(), titles.end(), title);
        if (title.empty() || column == titles.end()) {
            return fail("the roster has no column titled '" + utf8(title) + "' (for " + utf8(fieldName) + ")");
        }
        source = FieldSource::fromColumn(static_cast<int>(column - titles.begin()));
    }
    // Has to follow the loop above, or a column given for 总分 would not be there yet to clash with
    // the sum.
    if (request.totalFromScores) {
        FieldSource& total = resolved.mapping.sources[kTotalField];
        if (total.kind != FieldSource::Kind::None) {
            return fail("总分 is given a column and the sum of the scores");
        }
        total = FieldSource::sumOfScores();
    }
    // The columns were found in the titles and are in range, so what can fail here is the sum:
    // with titles 语文 and 数学 and only 指标分数一 mapped, the error names 指标分数二.
    if (std::string error = mappingError(titles, resolved.mapping); !error.empty()) {
        return fail(std::move(error));
    }
    if (std::string error = resolveKinds(titles, request, resolved.mapping, resolved.kinds); !error.empty()) {
        return fail(std::move(error));
    }
    return resolved;
}

void writeMappedFields(tables::TableStore& store, const workbook::Sheet& sheet, int row, const ColumnMapping& mapping) {
    const auto& names = rosterFieldNames();
    for (int field = 0; field < kRosterFieldCount; ++field) {
        const FieldSource& source = mapping.sources[static_cast<std::size_t>(field)];
        // A field without a source is not touched, so it keeps what a checked column of its own
        // name wrote earlier in the row.
        if (source.kind == FieldSource::Kind::Column) {
            writeCellText(store, store.fieldNumber(names[static_cast<std::size_t>(field)]),
                          sheet.cell(row, source.column));
        }
    }
    // After the columns, so that the sum adds the scores as mapped.
    if (mapping.sources[kTotalField].kind == FieldSource::Kind::SumOfScores) {
        // Read back from the record rather than the sheet, so a score counts the same whether it
        // came from a column of its own name or from a mapped one. Scores of 80 and 90.5 add up to
        // 170.5.
        const std::string first = tables::fieldText(store.read(names[kFirstScoreField]));
        const std::string second = tables::fieldText(store.read(names[kSecondScoreField]));
        // With both scores empty nothing is written, which keeps a row without scores from getting
        // a total of 0.
        if (!first.empty() || !second.empty()) {
            store.write(names[kTotalField], text::fromNumber(text::toNumber(first) + text::toNumber(second)));
        }
    }
}

}  // namespace quorvel::import
