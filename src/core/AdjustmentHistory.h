#pragma once
// The changes made by hand to the current division (students moved between classes, locks set and
// taken off), in the order they were made, with the position that 撤销 and 重做 step through. A new
// division starts it afresh; an import ends it until the next division. The window's state holds it;
// division/Adjustment.h makes and applies the changes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::core {

// One student's class changed: the record at this position of the division table (from 0).
struct ClassMove {
    std::int32_t record = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
};

// One slot of the manual assignments (section zd of the rules file): key `key` names a 学号, key
// `key` + "1" its class. Empty texts: the key absent.
struct LockSlotChange {
    std::string key;  // "a"…"v"
    std::string numberBefore, classBefore;
    std::string numberAfter, classAfter;
};

struct Adjustment {
    std::vector<ClassMove> moves;
    std::vector<LockSlotChange> locks;
    std::string description;  // GBK, what the status line says after it was made
    // GBK, what it says after the change was undone, describing the classes then; empty: "已撤销：" and
    // the description, for a change whose description names no class the students are in.
    std::string undoneDescription;
};

class AdjustmentHistory {
public:
    enum class Division { None, Plain, Balanced };

    // A new division: no changes yet. trailingLines: what the summary box holds after the balance line
    // (the balanced division's rule lines), kept as they are when the figures above them are rewritten.
    void startAfresh(Division division, std::string trailingLines = {});
    // No division to adjust (after an import).
    void clear() { startAfresh(Division::None); }

    Division division() const { return m_division; }
    bool active() const { return m_division != Division::None; }
    const std::string& trailingLines() const { return m_trailingLines; }

    // A change just made: it becomes the one 撤销 takes back, and the changes undone before it are gone.
    void record(Adjustment adjustment);
    bool canUndo() const { return m_applied > 0; }
    bool canRedo() const { return m_applied < m_changes.size(); }
    // The change 撤销 would take back / 重做 would make again. Only when canUndo() / canRedo().
    const Adjustment& nextUndo() const { return m_changes[m_applied - 1]; }
    const Adjustment& nextRedo() const { return m_changes[m_applied]; }
    // Called once the change has been taken back / made again.
    void undone() { --m_applied; }
    void redone() { ++m_applied; }
    std::size_t size() const { return m_changes.size(); }
    // The records of the division table that the changes in force moved, each once, ascending.
    std::vector<std::int32_t> movedRecords() const;
    // The classes of the division as it was made, from its classes now (per record): the changes in
    // force taken back, the last first. A record the classes do not reach is left out.
    std::vector<std::int32_t> classesAsMade(std::vector<std::int32_t> classes) const;

private:
    Division m_division = Division::None;
    std::string m_trailingLines;
    std::vector<Adjustment> m_changes;
    std::size_t m_applied = 0;  // the first m_applied changes are in force
};

}  // namespace quorvel::core
