#pragma once
// quorvel-cli verify RECORD --roster FILE [--overrides RULES]: whether a division record (see
// record/DivisionRecord.h) is what this roster gives. The roster is imported into a temporary data
// folder (never the user's), divided again with the record's settings (class count, method, draw
// number, balance items, class sizes, column choices, moves), and compared:
//
// - the record itself first: its result fingerprint against its own list of students (a list edited
//   by hand), its rules fingerprint against its own rules;
// - then the roster's fingerprint, the rules' (with --overrides, of that file; without, the record's
//   own rules are the rules of the new division), each student's class in 学号 order, the result's
//   fingerprint, and the head-teacher draw drawn again from the record's list and number.
//
// Standard output "一致" and exit 0 when all agree; else the first difference in one line on standard
// output ("不一致：" and plain words) and exit 1. A record that cannot be read or is damaged, a roster
// that cannot be divided: one line on standard error, exit 1. A record of a newer format: one line,
// exit 2 (kUsage), as the record is not for this program.

#include <filesystem>
#include <ostream>

#include "cli/Options.h"

namespace quorvel::batch {

int runVerify(const VerifyOptions& verify, const DivideOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
