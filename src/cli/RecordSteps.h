#pragma once
// What divide and verify do besides the division itself: the fingerprints of the roster and the
// rules, the head-teacher draw, the record of the division (record/), and the list for posting.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "core/CommandContext.h"
#include "record/DivisionRecord.h"

namespace quorvel::batch {

struct RunFingerprints {
    std::string roster;  // 8 groups of 8 hex digits
    std::size_t rosterRows = 0;
    std::string rules;
    std::vector<std::vector<std::string>> ruleLines;  // the rules in force, record::ruleLines
};

// The fingerprints of the staged roster (with its extra columns) and of the rules in force; nullopt
// with `error` (one line) when libcrypto cannot be used or the extra table cannot be read.
std::optional<RunFingerprints> takeFingerprints(core::CommandContext& context, std::string& error);

// "名册指纹：… （N人）" and "规则指纹：…" on `err`. When they cannot be taken, one line says why, and
// with `required` (a record is to be written) the run stops: nullopt. Otherwise the fingerprints are
// empty and the division goes on.
std::optional<RunFingerprints> fingerprintsTold(core::CommandContext& context, bool required, std::ostream& err);

// The head-teacher draw asked for with --teachers and --teacher-draw, made before anything is read or
// written: a list that cannot be read or does not hold one name per class stops the run (nullopt, one
// line on `err`).
struct TeacherList {
    std::vector<std::string> names;  // as listed, UTF-8
    std::uint64_t drawNumber = 0;
    std::vector<record::TeacherAssignment> assignments;
    std::string line;  // the summary's line, record::teacherLine
};
std::optional<TeacherList> teachersFor(const DivideOptions& options, std::ostream& err);

// The record of the division on show, made with `options`.
record::DivisionRecord recordOf(const DivideOptions& options, const core::CommandContext& context,
                                const RunFingerprints& fingerprints, const std::optional<TeacherList>& teachers,
                                std::string& error);

// After the division and its exports: --record and --public-list, each written whole or not at all.
// False, with one line on `err`, when one cannot be written.
bool afterDivision(const DivideOptions& options, core::CommandContext& context, const RunFingerprints& fingerprints,
                   const std::optional<TeacherList>& teachers, std::ostream& err);

}  // namespace quorvel::batch
