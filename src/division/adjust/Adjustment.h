#pragma once
// Changing a division by hand once it is made: students moved to another class, two students
// swapped, and 撤销 / 重做 over those changes. Each change is written into the division table (field
// 班级 of the students it concerns, nothing else) and then shown at once: the division list reloaded,
// the summary lines computed afresh from the table as the division command computes them (after a
// balanced division the balance line too, and its rule lines kept as the division left them), and the
// class list reloaded when a class is on view. The window's right-click menu and quorvel-cli's --move
// both run these routines.
//
// A student is a record of the division table, named by its position there (from 0). The lists show
// the records as seven cells; a row names the record with the same seven cells (recordsOfRows), so a
// list sorted by a title click still names the right students.
//
// What is refused, with a message shown and nothing changed: no division to adjust (none made since the
// start or since the last import), no student chosen, a class outside 1…the class count of the
// division, a change that changes nothing (every student already in that class, two students of one
// class swapped), and a division table that no longer holds the division on show (another program
// wrote it). A division table that cannot be opened or written fails, naming it, and shows nothing
// (core::runCommand does); the table then keeps what it held and the lists still show it.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/CommandContext.h"
#include "core/Outcome.h"
#include "ui/ReportList.h"

namespace quorvel::division {

// Refills the class list for the class in the class-number box (the view command); the front ends
// hand it in, as the class view lives above this folder.
using ClassListReload = std::function<core::Outcome(core::CommandContext&)>;

using StudentCells = ui::ReportList::Row;

// Every record of the division table as the lists show it, in table order; failed when the table
// cannot be opened.
core::Outcome readDivisionRecords(core::CommandContext& context, std::vector<StudentCells>& records);

// The records shown by `rows` of `list`: each row names the first record with the same seven cells that
// no earlier row of `rows` names. A row that names no record gives -1.
std::vector<std::int32_t> recordsOfRows(const std::vector<StudentCells>& records, const ui::ReportList& list,
                                        const std::vector<int>& rows);

// The records whose 学号 (GBK) is `number`, byte for byte.
std::vector<std::int32_t> recordsWithNumber(const std::vector<StudentCells>& records, const std::string& number);

// Moves the records to class `toClass`; those already there stay out of the change.
core::Outcome moveStudents(core::CommandContext& context, const std::vector<std::int32_t>& records,
                           std::int32_t toClass, const ClassListReload& reloadClassList = {});

// Swaps the classes of two records.
core::Outcome swapStudents(core::CommandContext& context, std::int32_t first, std::int32_t second,
                           const ClassListReload& reloadClassList = {});

// Swaps the classes of each pair of records, all as one change (one step of 撤销 / 重做): the
// placement helper's swap with a second one. Refused like swapStudents when a pair is of one class,
// and when a record is named twice.
core::Outcome swapStudentPairs(core::CommandContext& context,
                               const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs,
                               const ClassListReload& reloadClassList = {});

// 固定在本班 (lock) / 取消固定 (unlock) for the records' 学号, in section zd of the rules file in force
// (the context's rules file): a lock puts the 学号 and the class the student is in now into the
// slot that already names that 学号, else into the first free one of a…v; an unlock empties every slot
// that names it. Only those keys change; every other line of the file stays. Refused: a student
// without a 学号, a lock when all 22 slots are taken, nothing to change. A file that cannot be
// written fails, naming it. The division table is not touched; 撤销 / 重做 step through these too.
core::Outcome lockStudents(core::CommandContext& context, const std::vector<std::int32_t>& records, bool lock,
                           const ClassListReload& reloadClassList = {});

// Takes back the last change in force / makes the last change taken back again.
core::Outcome undoAdjustment(core::CommandContext& context, const ClassListReload& reloadClassList = {});
core::Outcome redoAdjustment(core::CommandContext& context, const ClassListReload& reloadClassList = {});

// Shows the division table's division as it now is: the division list, the summary box (and after a
// balanced division its balance line and rule lines), the class list on view, the status text.
core::Outcome showAdjustedDivision(core::CommandContext& context, const std::string& status,
                                   const ClassListReload& reloadClassList);

// "学号001（张三）": how messages name a student (GBK).
std::string studentLabel(const StudentCells& cells);

}  // namespace quorvel::division
