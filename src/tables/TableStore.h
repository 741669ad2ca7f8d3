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
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tables/TableFile.h"

namespace quorvel::tables {

// What read gives: text (GBK, up to its first zero byte), an integer, or nothing (no current
// table, no current record, no such field).
using FieldValue = std::variant<std::monostate, std::string, std::int32_t>;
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
    bool open(const std::filesystem::path& path);
    // Closes the current table, leaving none current.
    void close();
    // Closes the open table whose file name (no folder, no extension) or full path equals name,
    // ignoring case; nothing when none does. The current table becomes none if it was that one.
    void close(std::string_view name);
    void closeAll();

    bool hasCurrentTable() const;
    // Removes all records; the next record number stays. True on success.
    bool empty();
    void goToFirst();
    // Tests the records from the current one onward, each current while the condition runs; the
    // first that passes becomes current (true). None: false, the current record unchanged.
    bool find(const std::function<bool()>& condition);
    // Moves forward, at most to just after the last record.
    void skip(int count = 1);
    bool afterLast() const;
    int recordCount() const;
    // Appends a record with empty texts and zero integers under the next record number; current.
    bool addBlank();
    // Text into a text field: cut to the width at a character boundary. Number into an integer field:
    // truncated toward zero (saturating at the 32-bit limits). Any other pairing or an unknown field:
    // nothing written, false.
    bool write(int fieldNumber, const WriteValue& value);
    bool write(std::string_view fieldName, const WriteValue& value);
    FieldValue read(int fieldNumber) const;
    FieldValue read(std::string_view fieldName) const;
    int fieldCount() const;
    std::string fieldName(int fieldNumber) const;  // from 1
    int recordNumber() const;                      // position of the current record, from 1
    std::int32_t bookmark() const;                 // the record number stored in the current record
    // Mean of value() over the records that pass condition (each current while they run); 0 when
    // none passes. The current record is unchanged.
    double average(const std::function<double()>& value, const std::function<bool()>& condition);
    int count(const std::function<bool()>& condition);

    // Writes the current table back if it changed. False, with lastError, when that failed.
    bool flush();
    // What went wrong in the last failed open, close or flush, naming the file and the reason.
    const std::string& lastError() const { return m_lastError; }

private:
    struct OpenTable;
    OpenTable* current() const;
    bool writeBack(OpenTable& table);

    std::vector<std::unique_ptr<OpenTable>> m_open;  // the last one is current when m_hasCurrent
    bool m_hasCurrent = false;
    std::string m_lastError;
};

}  // namespace quorvel::tables
