/*
 * Keeps table files in memory as raw record bytes, in a stack of open tables whose top one is
 * current while m_hasCurrent is set. Opening resolves the path, refuses a file that is already in
 * the stack, then takes the data from the table closed last or reads and parses the file. Edits
 * store bytes in place and raise the table's changed flag; closing and flushing go through
 * writeBack, which acts on that flag alone. Searches and totals share one scan that calls back
 * into caller code, so they identify their table by serial number and look it up again after the
 * callbacks.
 */
#include "tables/TableStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/files/FileStamp.h"
#include "text/AsciiCase.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

#ifdef _WIN32
#include <cwctype>
#endif

namespace quorvel::tables {
namespace {

constexpr std::size_t kRecordNumberSize = 4;

// True when storing changed the bytes, so that an unchanged table is never rewritten.
bool storeBytes(char* record, std::size_t at, const char* bytes, std::size_t size) {
    // The range at..at+size must lie inside the record; nothing here checks it.
    if (std::memcmp(record + at, bytes, size) == 0) {
        return false;
    }
    std::memcpy(record + at, bytes, size);
    return true;
}

// Puts the lowest byte first whatever the byte order of the machine: 0x01020304 is stored as 04 03
// 02 01. The shifts work on the unsigned value, so negative numbers keep their two's complement
// bits.
bool storeI32(char* record, std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    return storeBytes(record, at, bytes, sizeof bytes);
}

// Absolute, with links and "." and ".." resolved as far as the path exists.
std::filesystem::path resolve(const std::filesystem::path& path) {
    std::error_code code;
    std::filesystem::path absolute = std::filesystem::absolute(path, code);
    // Without an absolute form there is nothing to resolve links against, so the path is only
    // tidied as text. The error_code overloads keep these failures from throwing.
    if (code) {
        return path.lexically_normal();
    }
    // The weak form accepts a path whose last parts do not exist, so a missing file still gets a
    // usable path here and is reported later, by readFile.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, code);
    return code ? absolute.lexically_normal() : canonical;
}

// What makes two paths the same file for "already open": Windows file names ignore case.
std::filesystem::path::string_type identityKey(const std::filesystem::path& resolved) {
    std::filesystem::path::string_type key = resolved.native();
#ifdef _WIN32
    // Folds one wchar_t at a time, which keeps the length. The result serves for comparison; files
    // are opened through the resolved path, which keeps its case.
    for (auto& c : key) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
#endif
    return key;
}

// Kept apart so that readTable can word a different message for each cause.
enum class ReadFailure { None, Missing, Folder, Unreadable };

// Reads the file, or its first `limit` bytes; `fileSize` is then the size of the whole file.
ReadFailure readFile(const std::filesystem::path& path, std::string& bytes, std::size_t limit,
                     std::uint64_t& fileSize) {
    std::error_code code;
    // An error here is not reported by itself: a status that is neither missing nor a folder goes
    // on to the open below, which decides whether the file is readable.
    const auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found) {
        return ReadFailure::Missing;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        return ReadFailure::Folder;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ReadFailure::Unreadable;
    }
    // Straight into place in one read: a table of 100,000 records is 15 MB. The size is only a
    // hint; the file is read to its end whatever it has become.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    bytes.clear();
    std::size_t filled = 0;
    // The extra byte lets the first read run into the end of the file. A file of 1,000 bytes gets
    // room for 1,001; the read delivers 1,000, fewer than asked, and the loop ends without a
    // second pass. When the size is unknown, reading starts with 65,536 bytes.
    std::size_t capacity = std::min(limit, sizeError ? std::size_t{1} << 16 : static_cast<std::size_t>(size) + 1);
    for (;;) {
        bytes.resize(capacity);
        in.read(bytes.data() + filled, static_cast<std::streamsize>(capacity - filled));
        filled += static_cast<std::size_t>(in.gcount());
        // A short read means the end of the file, and a full buffer at the limit means the caller
        // wants no more. A full buffer below the limit means the file has grown since its size was
        // taken, so the buffer doubles and reading goes on where it stopped.
        if (filled < capacity || in.bad() || capacity == limit) {
            break;
        }
        capacity = std::min(limit, capacity * 2);
    }
    if (in.bad()) {
        return ReadFailure::Unreadable;
    }
    // Drops the unused tail, so that bytes.size() is the number of bytes read; readTable compares
    // it with fileSize.
    bytes.resize(filled);
    // Read to its end, the file is as long as what was read; cut short, as long as it says.
    fileSize = filled < limit || sizeError ? filled : std::max<std::uint64_t>(size, filled);
    return ReadFailure::None;
}

}  // namespace

// One entry of m_open. It is held by unique_ptr, so its address stays the same while the vector
// grows or loses other entries.
struct TableStore::OpenTable {
    std::filesystem::path given;     // as passed to open
    std::filesystem::path resolved;  // where the file is written back
    // identityKey of resolved; both must be set together.
    std::filesystem::path::string_type key;
    TableData data;
    std::size_t position = 0;  // index of the current record; records.size() is just after the last
    // Raised when the memory may differ from the file; writeBack lowers it after a successful
    // replacement. An edit that does not raise it is lost on closing.
    bool changed = false;
    std::uint64_t serial = 0;  // tells this table from a later one that might reuse its address

    // Must hold before record() is used: just after the last record there are no bytes to point
    // at.
    bool atRecord() const { return position < data.recordCount(); }
    char* record() { return data.record(position); }
    const char* record() const { return data.record(position); }

    // The same file: the same resolved path, or another name (a hard link) of it.
    bool isFile(const std::filesystem::path& otherResolved, const std::filesystem::path::string_type& otherKey) const;

    const FieldDef* field(int number) const { return data.field(number); }
    const FieldDef* field(std::string_view name) const { return data.field(name); }
};

// What closeAt leaves behind for openTable: the data may be taken back only when both the key and
// the stamp of the file still match.
struct TableStore::ClosedTable {
    std::filesystem::path::string_type key;
    files::FileStamp stamp;
    TableData data;
};

// Defined here because the header only declares OpenTable and ClosedTable, and unique_ptr needs
// the complete types to destroy them.
TableStore::TableStore() = default;

// Failures met here are recorded in members that vanish with the object, so a caller that wants to
// know of them must call closeAll first.
TableStore::~TableStore() { closeAll(); }

// Closing the current table does not promote the one below it: with A and B open, closing B leaves
// A open but no table current. The const method hands out a non-const table, which the modifying
// methods rely on.
TableStore::OpenTable* TableStore::current() const {
    return m_hasCurrent && !m_open.empty() ? m_open.back().get() : nullptr;
}

bool TableStore::OpenTable::isFile(const std::filesystem::path& otherResolved,
                                   const std::filesystem::path::string_type& otherKey) const {
    std::error_code code;
    // The cheap key comparison comes first; equivalent has to ask the file system. With an
    // error_code it returns false instead of throwing when the files cannot be examined.
    return key == otherKey || std::filesystem::equivalent(resolved, otherResolved, code);
}

bool TableStore::isCurrent(const std::filesystem::path& path) const {
    const OpenTable* table = current();
    if (table == nullptr) {
        return false;
    }
    const std::filesystem::path resolved = resolve(path);
    return table->isFile(resolved, identityKey(resolved));
}

bool TableStore::open(const std::filesystem::path& path) { return openTable(path, false); }

bool TableStore::openEmptied(const std::filesystem::path& path) { return openTable(path, true); }

// Builds the table aside and pushes it only once its data is complete, so an early failure leaves
// m_open and the current table untouched.
bool TableStore::openTable(const std::filesystem::path& path, bool emptied) {
    m_lastError.clear();
    const std::string shown = displayPath(path);
    auto table = std::make_unique<OpenTable>();
    table->given = path;
    table->resolved = resolve(path);
    table->key = identityKey(table->resolved);
    for (const auto& other : m_open) {
        if (other->isFile(table->resolved, table->key)) {
            m_lastError = shown + ": the table is already open, as " + displayPath(other->given);
            return false;
        }
    }
    // The stamp is taken afresh from disk, so a file altered since that close is read again. The
    // comparison of keys comes first and spares other paths the disk access.
    if (m_lastClosed && m_lastClosed->key == table->key && files::stampOf(table->resolved) == m_lastClosed->stamp) {
        table->data = std::move(m_lastClosed->data);
        // The data has been moved out, so the entry must go; otherwise a later open could match
        // its key and stamp and receive an empty shell. The new OpenTable starts at position 0 and
        // unchanged by its own defaults.
        m_lastClosed.reset();
    } else {
        switch (readTable(*table, emptied, shown)) {
            case TableRead::Read:
                break;
            case TableRead::Failed:
                return false;
            case TableRead::HeadTooShort:
                // Goes at most one level deep: with emptied false the read has no limit, so
                // HeadTooShort cannot come back. The inner call has pushed the table and made it
                // current, which is what empty() then works on.
                return openTable(path, false) && empty();  // descriptors beyond the head: read it all
        }
    }
    // Reached with records when the data came from the last closed table or when the file was
    // short enough to be read whole. After a read of the head alone, readTable has already set the
    // changed flag.
    if (emptied && !table->data.records.empty()) {
        table->data.records.clear();
        table->changed = true;
    }
    // Each successful open gets a fresh number, also when the data is taken back from the last
    // closed table, so a running scan notices a close followed by a reopen.
    table->serial = m_nextSerial++;
    m_open.push_back(std::move(table));
    m_hasCurrent = true;
    return true;
}

TableStore::TableRead TableStore::readTable(OpenTable& table, bool emptied, const std::string& shown) {
    // A table about to be emptied is read only as far as its header and field descriptors.
    constexpr std::size_t kHead = std::size_t{1} << 20;
    std::string bytes;
    std::uint64_t fileSize = 0;
    switch (readFile(table.resolved, bytes, emptied ? kHead : std::numeric_limits<std::size_t>::max(), fileSize)) {
        case ReadFailure::None:
            break;
        case ReadFailure::Missing:
            m_lastError = shown + ": no such file";
            return TableRead::Failed;
        case ReadFailure::Folder:
            m_lastError = shown + ": is a folder, not a table file";
            return TableRead::Failed;
        case ReadFailure::Unreadable:
            m_lastError = shown + ": cannot be read";
            return TableRead::Failed;
    }
    std::string detail;
    ParseError error = ParseError::None;
    // True only when the read stopped at kHead before the end of the file. The parser then gets
    // the real file size as well, because the bytes it holds do not show how long the table is.
    if (bytes.size() < fileSize) {
        std::size_t heldRecords = 0;
        error = parseTableHeader(bytes, fileSize, table.data, heldRecords, &detail);
        if (error == ParseError::Truncated) {
            return TableRead::HeadTooShort;
        }
        // The file still contains these records while the memory holds none, so it has to be
        // rewritten even if nothing is added. A table that held none needs no rewrite.
        table.changed = heldRecords > 0;
    } else {
        error = parseTable(std::move(bytes), table.data, &detail);
    }
    if (error != ParseError::None) {
        m_lastError = shown + ": not a table file: " + describe(error) + " (" + detail + ")";
        return TableRead::Failed;
    }
    return TableRead::Read;
}

// Does not touch the disk when nothing changed. On failure the flag stays up, so flush can be
// tried again with the changes still in memory.
bool TableStore::writeBack(OpenTable& table, std::string& error) {
    if (!table.changed) {
        return true;
    }
    DiskSpace* space = m_diskSpace ? &*m_diskSpace : nullptr;
    // A view of the records in place, so a large table is not copied for writing; the table must
    // not be modified until replaceFile returns.
    const std::string_view records(table.data.records.data(), table.data.recordCount() * table.data.recordSize());
    if (!replaceFile(table.resolved, serializeHeader(table.data), records, error, space)) {
        return false;
    }
    table.changed = false;
    return true;
}

// The shared end of close, close by name and closeAll. It removes the table whether or not the
// write succeeds, and leaves clearing m_lastError to its callers, so that closeAll can gather
// several failures.
void TableStore::closeAt(std::size_t index) {
    std::string error;
    OpenTable& table = *m_open[index];
    if (!writeBack(table, error)) {
        error += "; the changes to this table are lost, the file keeps its old content";
        // Keeps the first failure when closeAll closes several tables; m_lostChanges receives each
        // one. The copy must come before the move below.
        if (m_lastError.empty()) {
            m_lastError = error;
        }
        m_lostChanges.push_back(std::move(error));
        // The memory now holds changes that the file lacks, so this data must not be given to a
        // later open.
        m_lastClosed.reset();
    } else if (const auto stamp = files::stampOf(table.resolved)) {
        // Moving the data out is possible because the table is erased below. Only one closed table
        // is held, so this replaces the one before.
        m_lastClosed = std::make_unique<ClosedTable>(ClosedTable{table.key, *stamp, std::move(table.data)});
    } else {
        m_lastClosed.reset();
    }
    // Must be tested before the erase, which shortens m_open. With three tables, index 2 is the
    // top and clears the flag; index 0 or 1 leaves the current table in place.
    if (index + 1 == m_open.size()) {
        m_hasCurrent = false;
    }
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(index));
}

void TableStore::close() {
    m_lastError.clear();
    if (current() != nullptr) {
        closeAt(m_open.size() - 1);
    }
}

void TableStore::close(std::string_view name) {
    m_lastError.clear();
    // Runs from the top down, so the table opened last wins. The index is tested before it is
    // decremented: three tables give 2, 1, 0, and the unsigned index is not used after it wraps.
    for (std::size_t i = m_open.size(); i-- > 0;) {
        const OpenTable& table = *m_open[i];
        // A table opened as data/Stock.tbl answers to "stock", to "data/stock.tbl" and to its
        // resolved full path.
        if (text::equalsIgnoringAsciiCase(name, displayPath(table.given.stem())) ||
            text::equalsIgnoringAsciiCase(name, displayPath(table.given)) ||
            text::equalsIgnoringAsciiCase(name, displayPath(table.resolved))) {
            // Closing a table below the current one leaves the current one where it is, on top.
            closeAt(i);
            return;
        }
    }
}

void TableStore::closeAll() {
    m_lastError.clear();
    // Loops on m_open rather than on current(), because tables can remain open while none is
    // current. Each closeAt removes one entry, also on failure, so the loop ends.
    while (!m_open.empty()) {
        closeAt(m_open.size() - 1);
    }
    m_hasCurrent = false;
}

bool TableStore::hasCurrentTable() const { return current() != nullptr; }

bool TableStore::flush() {
    m_lastError.clear();
    OpenTable* table = current();
    if (table == nullptr) {
        m_lastError = "no table is current";
        return false;
    }
    return writeBack(*table, m_lastError);
}

bool TableStore::empty() {
    OpenTable* table = current();
    if (table == nullptr) {
        return false;
    }
    if (!table->data.records.empty()) {
        table->data.records.clear();
        table->changed = true;
    }
    // Position 0 in a table without records is also the place just after the last one, so reads
    // and writes fail until addBlank.
    table->position = 0;
    return true;
}

void TableStore::goToFirst() {
    if (OpenTable* table = current()) {
        table->position = 0;
    }
}

// The caller must have checked that a table is current. The scan leaves the position on the last
// record visited; restoring it is the caller's task.
bool TableStore::scan(std::size_t from, const std::function<bool(std::size_t)>& visit) {
    OpenTable* table = current();
    const std::uint64_t serial = table->serial;
    // The record count is read anew in each round, so records appended by the callback are visited
    // too, and an emptied table ends the scan.
    for (std::size_t i = from;; ++i) {
        // Re-checked after every call out: the condition may have added, emptied, closed or opened.
        OpenTable* now = current();
        // Comparing addresses would not do, since a new table may be allocated where the closed
        // one stood.
        if (now == nullptr || now->serial != serial) {
            return false;
        }
        if (i >= now->data.recordCount()) {
            return true;
        }
        // Set from the scan's own index each time, so a callback that moves the position, say with
        // a nested count, does not derail the scan.
        now->position = i;
        if (!visit(i)) {
            // Stopping at the visitor's wish counts as a regular end. The table is not checked
            // again on this path, so the caller has to do it.
            return true;
        }
    }
}

// The current record is itself tested, so repeating a successful find gives the same record again;
// call skip first to reach the next match.
bool TableStore::find(const std::function<bool()>& condition) {
    OpenTable* table = current();
    if (table == nullptr) {
        return false;
    }
    const std::size_t start = table->position;
    const std::uint64_t serial = table->serial;
    bool found = false;
    std::size_t at = 0;
    const bool whole = scan(start, [&](std::size_t i) {
        if (!condition || condition()) {
            found = true;
            at = i;
            return false;
        }
        return true;
    });
    // A condition may close or switch the table and still pass, in which case scan returned true;
    // this check catches that before the position is set.
    OpenTable* now = current();
    if (!whole || now == nullptr || now->serial != serial) {
        return false;
    }
    // The callback may have emptied the table: a start of 5 with 2 records left becomes 2, just
    // after the last.
    now->position = found ? at : std::min(start, now->data.recordCount());
    return found;
}

void TableStore::skip(int count) {
    OpenTable* table = current();
    if (table == nullptr || count < 1) {
        return;
    }
    const std::size_t size = table->data.recordCount();
    const auto step = static_cast<std::size_t>(count);
    // Compares the distance left instead of adding first, so the sum cannot overflow; position
    // never exceeds size here. With 10 records and position 7, skip(2) gives 9, while skip(3) and
    // skip(5) both give 10.
    table->position = size - table->position <= step ? size : table->position + step;
}

bool TableStore::afterLast() const {
    const OpenTable* table = current();
    // True without a table, so that a loop running until afterLast ends at once.
    return table == nullptr || !table->atRecord();
}

int TableStore::recordCount() const {
    const OpenTable* table = current();
    return table == nullptr ? 0 : static_cast<int>(table->data.recordCount());
}

bool TableStore::addBlank() {
    OpenTable* table = current();
    // The number is increased after use, and increasing the largest 32-bit value would overflow.
    // The last number handed out is therefore 2147483646. The count is limited because recordCount
    // returns it as an int.
    if (table == nullptr || table->data.nextRecordNumber == std::numeric_limits<std::int32_t>::max() ||
        table->data.recordCount() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    TableData& data = table->data;
    // Taken before the resize, when the count is still the index of the record to come.
    const std::size_t at = data.recordCount();
    // Zero bytes are both an empty text and the integer 0, so the fields need no separate setup.
    // The resize may move the buffer, so record pointers obtained earlier must not be used
    // afterwards.
    data.records.resize(data.records.size() + data.recordSize(), '\0');
    // The record number occupies the first four bytes of the record.
    storeI32(data.record(at), 0, data.nextRecordNumber);
    ++data.nextRecordNumber;
    table->position = at;
    table->changed = true;
    return true;
}

void TableStore::reserveRecords(int count) {
    if (OpenTable* table = current(); table != nullptr && count > 0) {
        TableData& data = table->data;
        // Changes the capacity only; the record count, the position and the changed flag stay as
        // they are.
        data.records.reserve(data.records.size() + static_cast<std::size_t>(count) * data.recordSize());
    }
}

namespace {

// Cut at a character boundary: half a double-byte character would turn into garbage wherever the
// text is shown or compared. Compared and stored in place, the text then its zero padding.
// `compare`: false when the table is changed already, so whether these bytes change does not matter.
bool storeText(char* record, const FieldDef& field, std::string_view value, bool compare) {
    const auto width = static_cast<std::size_t>(field.width);
    const std::string_view kept = text::cutToWidth(value, width);
    char* slot = record + field.offset;
    if (compare) {
        const bool sameText = std::memcmp(slot, kept.data(), kept.size()) == 0;
        // The rest of the slot counts as well: writing AB over ABCD in a field of width 4 matches
        // the first two bytes, but C and D are not zero, so the field is rewritten.
        const bool samePadding = std::all_of(slot + kept.size(), slot + width, [](char c) { return c == '\0'; });
        if (sameText && samePadding) {
            return false;
        }
    }
    std::memcpy(slot, kept.data(), kept.size());
    // Clears what a longer earlier text left behind, which would otherwise be read as part of the
    // new one.
    std::memset(slot + kept.size(), 0, width - kept.size());
    return true;
}

// The text is copied into its own string, so the result outlives later changes to the record.
FieldValue readField(const char* record, const FieldDef& field) {
    if (field.type == FieldType::Text) {
        return std::string(textIn(record, field));
    }
    return integerIn(record, field);
}

}  // namespace

// Gathers the conditions for a write, so a non-null result also tells the callers that current()
// and its record can be used.
const FieldDef* TableStore::writableField(int fieldNumber, FieldType type) const {
    const OpenTable* table = current();
    if (table == nullptr || !table->atRecord()) {
        return nullptr;
    }
    const FieldDef* field = table->field(fieldNumber);
    return field != nullptr && field->type == type ? field : nullptr;
}

bool TableStore::writeText(int fieldNumber, std::string_view value) {
    const FieldDef* field = writableField(fieldNumber, FieldType::Text);
    if (field == nullptr) {
        return false;
    }
    OpenTable& table = *current();
    // The store must stand to the left of ||: the other way round, a table already changed would
    // skip the write altogether. The right side keeps an earlier change from being forgotten when
    // these bytes happen to be equal.
    table.changed = storeText(table.record(), *field, value, !table.changed) || table.changed;
    return true;
}

bool TableStore::writeNumber(int fieldNumber, double value) {
    const FieldDef* field = writableField(fieldNumber, FieldType::Integer);
    if (field == nullptr) {
        return false;
    }
    OpenTable& table = *current();
    // The order matters as in writeText: the store runs first, then the old flag is merged in.
    table.changed = storeI32(table.record(), static_cast<std::size_t>(field->offset), text::truncateToInt32(value)) ||
                    table.changed;
    return true;
}

bool TableStore::write(int fieldNumber, const WriteValue& value) {
    if (const auto* textValue = std::get_if<std::string>(&value)) {
        return writeText(fieldNumber, *textValue);
    }
    return writeNumber(fieldNumber, std::get<double>(value));
}

bool TableStore::write(std::string_view fieldName, const WriteValue& value) {
    const OpenTable* table = current();
    if (table == nullptr) {
        return false;
    }
    const FieldDef* field = table->field(fieldName);
    if (field == nullptr) {
        return false;
    }
    // The lookup returns a pointer into the fields vector, so its distance from the start is the
    // index: the third field has index 2 and number 3. The overload by number then checks the
    // record and the type.
    return write(static_cast<int>(field - table->data.fields.data()) + 1, value);
}

FieldValue TableStore::read(int fieldNumber) const {
    const OpenTable* table = current();
    if (table == nullptr || !table->atRecord()) {
        return {};
    }
    const FieldDef* field = table->field(fieldNumber);
    if (field == nullptr) {
        return {};
    }
    return readField(table->record(), *field);
}

FieldValue TableStore::read(std::string_view fieldName) const {
    const OpenTable* table = current();
    if (table == nullptr || !table->atRecord()) {
        return {};
    }
    const FieldDef* field = table->field(fieldName);
    if (field == nullptr) {
        return {};
    }
    return readField(table->record(), *field);
}

int TableStore::fieldNumber(std::string_view fieldName) const {
    const OpenTable* table = current();
    const FieldDef* field = table == nullptr ? nullptr : table->field(fieldName);
    // 0 can stand for "none" because real numbers start at 1.
    return field == nullptr ? 0 : static_cast<int>(field - table->data.fields.data()) + 1;
}

const TableData* TableStore::currentData() const {
    const OpenTable* table = current();
    return table == nullptr ? nullptr : &table->data;
}

int TableStore::fieldCount() const {
    const OpenTable* table = current();
    return table == nullptr ? 0 : static_cast<int>(table->data.fields.size());
}

std::string TableStore::fieldName(int fieldNumber) const {
    const OpenTable* table = current();
    const FieldDef* field = table == nullptr ? nullptr : table->field(fieldNumber);
    return field == nullptr ? std::string() : field->name;
}

int TableStore::recordNumber() const {
    const OpenTable* table = current();
    return table == nullptr ? 0 : static_cast<int>(table->position) + 1;
}

// Unlike recordNumber, this is no position. If the next record number is 58 when the table is
// emptied, the first record added has recordNumber 1 and bookmark 58.
std::int32_t TableStore::bookmark() const {
    const OpenTable* table = current();
    if (table == nullptr || !table->atRecord()) {
        return 0;
    }
    return recordNumberIn(table->record());
}

double TableStore::average(const std::function<double()>& value, const std::function<bool()>& condition) {
    OpenTable* table = current();
    if (table == nullptr || !value) {
        return 0.0;
    }
    const std::size_t start = table->position;
    const std::uint64_t serial = table->serial;
    double sum = 0.0;
    long long passed = 0;
    // Starts at the first record, wherever the current one is, and the visitor never stops it
    // early. If the table stops being current, the result covers the records passed until then.
    scan(0, [&](std::size_t) {
        if (!condition || condition()) {
            sum += value();
            ++passed;
        }
        return true;
    });
    // The position is put back only in the table the pass began with; another one opened meanwhile
    // keeps its own.
    if (OpenTable* now = current(); now != nullptr && now->serial == serial) {
        now->position = std::min(start, now->data.recordCount());
    }
    return passed == 0 ? 0.0 : sum / static_cast<double>(passed);
}

int TableStore::count(const std::function<bool()>& condition) {
    OpenTable* table = current();
    if (table == nullptr) {
        return 0;
    }
    const std::size_t start = table->position;
    const std::uint64_t serial = table->serial;
    int passed = 0;
    // Works as in average, including the partial result when the pass is cut short.
    scan(0, [&](std::size_t) {
        if (!condition || condition()) {
            ++passed;
        }
        return true;
    });
    if (OpenTable* now = current(); now != nullptr && now->serial == serial) {
        // Limited to the count, since the condition may have removed records.
        now->position = std::min(start, now->data.recordCount());
    }
    return passed;
}

}  // namespace quorvel::tables
