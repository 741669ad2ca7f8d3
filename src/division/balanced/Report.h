#pragma once
// What a finished balanced division could not meet, as the summary lists it.

#include <cstdint>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division::balanced {

// The issues in the order of RuleIssueKind, then of the file. classes: the final class of every
// student (0: in no class); groups: the rules as read, for the groups' keys; searchCut: whether a
// budget ended the search early; classSizes: with set sizes, BalanceOptions::classSizes (then sizes
// and genders are judged in proportion to them), else empty.
std::vector<RuleIssue> unmetRules(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                                  const Constraints& rules, const GroupRules& groups,
                                  const std::vector<ClassNumber>& classes, bool searchCut,
                                  const std::vector<std::int32_t>& classSizes = {});

}  // namespace quorvel::division::balanced
