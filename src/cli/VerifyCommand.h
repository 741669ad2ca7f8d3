#pragma once
// quorvel-cli verify RECORD --roster FILE [--overrides RULES] [--draw N] [--teachers FILE] [--seal HEX]:
// whether a division record (see record/DivisionRecord.h) is what this roster gives.
//
// The record is read strictly (a line against the grammar refuses it: one line "记录第N行：…" on
// standard error, exit 1; a record of a newer format exit 2, kUsage). Then, saying on standard output
// what it checked, one line each:
// - the record itself: its seal (记录指纹) over its lines (a record of format 1 has none, which is said),
//   its rules fingerprint against its own rules, its teacher list's fingerprint against its list; and
//   what was announced: --seal, --draw, --teachers (the list as listed);
// - then the roster imported into a temporary data folder (never the user's) and divided again with the
//   record's settings (class count, method, draw number, balance items, class sizes, column choices,
//   moves): the roster's fingerprint and row count, the rules' (with --overrides, of that file), each
//   student's class in 学号 order (a list edited by hand names its first edited student), the result's
//   fingerprint, and the head-teacher draw drawn again from the record's list and number.
//
// "一致" and exit 0 when all agree; else "不一致：" and the first difference in plain words, exit 1. A
// roster that cannot be divided: one line on standard error, exit 1. Every text of the record or of a
// file is shown escaped and cut (text::terminalSafe).

#include <filesystem>
#include <ostream>

#include "cli/Options.h"

namespace quorvel::batch {

int runVerify(const VerifyOptions& verify, const DivideOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
