#include "core/AdjustmentHistory.h"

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

}  // namespace quorvel::core
