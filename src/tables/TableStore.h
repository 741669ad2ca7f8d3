#pragma once
// Record-by-record access to table files. Several tables may be open; every operation acts on the
// current table, the one opened last, and on its current record, which may also stand just after
// the last record. Without a current table, operations report false or 0 and change nothing.
//
// A table is read whole when it is opened and kept in memory; changes are written back when it is
// closed (or flushed), atomically: a temporary file in the same folder, flushed, then renamed over
// the old file. A crash or a full disk leaves either the old file or the new one, never a torn one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tables/SafeFile.h"
#include "tables/TableFile.h"

namespace quorvel::tables {

// What read gives: text (GBK, up to its first zero byte), an integer, or nothing (no current
// table, no current record, no such field).
using FieldValue = std::variant<std::monostate, std::string, std::int32_t>;
// A read value as the commands show it: a text as it is, an integer in decimal, nothing as "".
std::string fieldText(const FieldValue& value);
// A read value as a number: an integer as it is, a text by the text-to-number conversion, nothing as 0.
double fieldNumber(const FieldValue& value);

// What write takes: a text (GBK) or a number.
using WriteValue = std::variant<std::string, double>;

class TableStore {
public:
    TableStore();
    ~TableStore();  // closes every open table, writing back changes
    TableStore(const TableStore&) = delete;
    TableStore& operator=(const TableStore&) = delete;

    // Opens the table file and makes it current, its first record current. Fails, leaving the
    // current table as it was, when that file is already open or is not a table (see lastError).
    // "Already open" compares the absolute paths with links resolved (ignoring case on Windows only),
    // and also catches a second name of the same file.
    bool open(const std::filesystem::path& path);
    // The same followed by empty(), for a table about to be rewritten from nothing: its records are
    // not read, only counted (a table that held some is written back on closing).
    bool openEmptied(const std::filesystem::path& path);
    // Closes the current table, leaving none current. A changed table is written back first; when
    // that fails the table is closed all the same, its changes are lost, the file keeps its old
    // content and lastError says so.
    void close();
    // Closes the open table whose file name (no folder, no extension) or full path equals name
    // (UTF-8), ignoring ASCII case; nothing when none does. The current table becomes none if it was
    // that one. When several match, the one opened last is closed.
    void close(std::string_view name);
    // Closes every open table as close() does; lastError keeps the first failure.
    void closeAll();

    bool hasCurrentTable() const;
    // True when the current table is the file at path, by the same rule that makes a second open
    // of it fail.
    bool isCurrent(const std::filesystem::path& path) const;
    // Removes all records; the next record number stays. True on success.
    bool empty();
    void goToFirst();
    // Tests the records from the current one onward, each current while the condition runs; the
    // first that passes becomes current (true). None: false, the current record unchanged.
    // The condition may read fields through this store. An empty condition passes every record. A
    // condition that closes or switches the current table ends the scan (false).
    bool find(const std::function<bool()>& condition);
    // Moves forward, at most to just after the last record. A count below 1 does nothing.
    void skip(int count = 1);
    bool afterLast() const;
    int recordCount() const;
    // Appends a record with empty texts and zero integers under the next record number; current.
    // False when the next record number has reached the 32-bit limit.
    bool addBlank();
    // Room for this many more records in the current table, so that adding them moves nothing.
    void reserveRecords(int count);
    // Text into a text field: cut to the width at a character boundary. Number into an integer field:
    // truncated toward zero (saturating at the 32-bit limits, NaN as 0). Any other pairing, an unknown
    // field or no current record (after the last): nothing written, false.
    bool write(int fieldNumber, const WriteValue& value);
    bool write(std::string_view fieldName, const WriteValue& value);
    // The same for callers that already hold the value's kind: no variant, no copy of the text.
    bool writeText(int fieldNumber, std::string_view value);
    bool writeNumber(int fieldNumber, double value);
    FieldValue read(int fieldNumber) const;
    FieldValue read(std::string_view fieldName) const;
    int fieldCount() const;
    // The number of the current table's field of that name; 0 when there is none.
    int fieldNumber(std::string_view fieldName) const;
    // The current table itself, for a pass over all its records without a call per field: valid
    // until that table is closed or changed; nullptr without a current table.
    const TableData* currentData() const;
    std::string fieldName(int fieldNumber) const;  // from 1
    // Position of the current record, from 1; the record count + 1 after the last.
    int recordNumber() const;
    // The record number stored in the current record; 0 after the last.
    std::int32_t bookmark() const;
    // Mean of value() over the records that pass condition (each current while they run, condition
    // first, value only for a record that passed); 0 when none passes. The current record is
    // unchanged. An empty condition passes every record; an empty value gives 0. As with find, a
    // condition that closes or switches the table ends the pass.
    double average(const std::function<double()>& value, const std::function<bool()>& condition);
    int count(const std::function<bool()>& condition);

    // Writes the current table back if it changed; it stays open. False, with lastError, when that
    // failed (the file keeps its old content, the changes stay in memory) or no table is current.
    bool flush();
    // What went wrong in the last open, close, closeAll or flush, naming the file and the reason
    // (UTF-8, for logs); empty when it succeeded. Each of those calls clears it first.
    const std::string& lastError() const { return m_lastError; }
    // Every close whose write-back failed, since the store was made, in lastError's words. The next
    // open clears lastError; a caller that must not report success over lost changes (the batch
    // command line) looks here once at its end.
    const std::vector<std::string>& lostChanges() const { return m_lostChanges; }

    // Test seam: from now on, table files may take this many bytes in all before the disk counts as
    // full (see SafeFile.h); nullopt, the default, is a real disk.
    void setDiskSpace(std::optional<DiskSpace> bytes) { m_diskSpace = bytes; }
    // That budget, for a file written beside the tables that shares the disk (the extra table);
    // nullptr on a real disk.
    DiskSpace* diskSpace() { return m_diskSpace ? &*m_diskSpace : nullptr; }

private:
    struct OpenTable;
    OpenTable* current() const;
    bool openTable(const std::filesystem::path& path, bool emptied);
    // Reads the table's file into it; an emptied table only as far as its header and descriptors.
    enum class TableRead { Read, Failed, HeadTooShort };
    TableRead readTable(OpenTable& table, bool emptied, const std::string& shown);
    // The field a write of that kind may go to at the current record; nullptr when none may.
    const FieldDef* writableField(int fieldNumber, FieldType type) const;
    bool writeBack(OpenTable& table, std::string& error);
    void closeAt(std::size_t index);
    // Runs `visit` on each record from `from` on, each current while it runs, until it returns
    // false or the table stops being current. False when the scan was cut short by the table.
    bool scan(std::size_t from, const std::function<bool(std::size_t)>& visit);

    // The table closed last, kept with the stamp of its file: a command that closes a table and opens
    // it again in its next step (the staging, the division) takes it back without reading the file,
    // when the file is still the one it wrote or read.
    struct ClosedTable;
    std::unique_ptr<ClosedTable> m_lastClosed;

    std::vector<std::unique_ptr<OpenTable>> m_open;  // the last one is current when m_hasCurrent
    bool m_hasCurrent = false;
    std::string m_lastError;
    std::vector<std::string> m_lostChanges;
    std::uint64_t m_nextSerial = 1;
    std::optional<DiskSpace> m_diskSpace;
};

}  // namespace quorvel::tables
