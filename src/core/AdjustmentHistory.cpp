/*
 * Keeps the changes as one list that m_applied cuts in two: those before it are in force, those
 * after it are undone. Recording a change drops the undone tail first. The two queries read the
 * part in force alone.
 */
#include "core/AdjustmentHistory.h"

#include <algorithm>

namespace quorvel::core {

void AdjustmentHistory::startAfresh(Division division, std::string trailingLines) {
    m_division = division;
    m_trailingLines = std::move(trailingLines);
    m_changes.clear();
    m_applied = 0;
}

void AdjustmentHistory::record(Adjustment adjustment) {
    m_changes.resize(m_applied);
    m_changes.push_back(std::move(adjustment));
    m_applied = m_changes.size();
}

std::vector<std::int32_t> AdjustmentHistory::movedRecords() const {
    std::vector<std::int32_t> records;
    for (std::size_t change = 0; change < m_applied; ++change) {
        for (const ClassMove& move : m_changes[change].moves) {
            records.push_back(move.record);
        }
    }
    // unique drops equal neighbours only, hence the sort: 7, 3, 7 becomes 3, 7.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

std::vector<std::int32_t> AdjustmentHistory::classesAsMade(std::vector<std::int32_t> classes) const {
    for (std::size_t change = m_applied; change-- > 0;) {
        const std::vector<ClassMove>& moves = m_changes[change].moves;
        // Backwards within a change as well: a record moved 1 to 2, then 2 to 3, must end at 1.
        for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
            if (move->record >= 0 && static_cast<std::size_t>(move->record) < classes.size()) {
                classes[static_cast<std::size_t>(move->record)] = move->from;
            }
        }
    }
    return classes;
}

}  // namespace quorvel::core
