#pragma once
// The placement helper over the division on show: which students of a class to swap a student with
// so that the balanced division's balance holds (Proposals.h), for the window and the command line.

#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "core/Outcome.h"
#include "division/balanced/Proposals.h"

namespace quorvel::division {

struct SwapSuggestions {
    std::vector<BalancedStudent> students;  // the staged students, as the proposals name them
    // The balance line's names of the items' spreads (GBK): "语文极差" …, then "住校人数差" ….
    std::vector<std::string> subjectTitles;
    std::vector<std::string> categoryTitles;
    Proposals proposals;
};

// Proposals for moving the student with 学号 `number` (GBK) into class `target` of the balanced
// division on show. Refused with a message, changing nothing, when there is no balanced division on
// show (none, a plain one, or a roster imported since), no student or more than one has that 学号,
// or no swap can be proposed (Proposals::refusal).
core::Outcome suggestSwaps(core::CommandContext& context, const std::string& number, std::int32_t target,
                           SwapSuggestions& out);

}  // namespace quorvel::division
