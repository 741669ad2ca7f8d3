/*
 * Exercises TableStore, which holds several open tables in memory, one of them current, and moves
 * a current record through that one. Cases put files into a temporary directory, open them, change
 * or scan records, and then read the file's bytes to see what was written and when: at flush, at
 * close or at the end of the store, and only if something changed. Positions count from 1, and one
 * past the record count means after the last. Failed opens and writes are checked for what they
 * leave alone as much as for their message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tables/TableStore.h"
#include "tables/TempDir.h"

namespace quorvel::tables {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Field names in GBK.
const std::string kNumber = "\xD1\xA7\xBA\xC5";  // 学号
const std::string kGender = "\xD0\xD4\xB1\xF0";  // 性别
const std::string kTotal = "\xD7\xDC\xB7\xD6";   // 总分
const std::string kClass = "\xB0\xE0\xBC\xB6";   // 班级
const std::string kBoy = "\xC4\xD0";             // 男
const std::string kGirl = "\xC5\xAE";            // 女

// Used for record values as well as the header: any offset works as long as four bytes follow it,
// which is not checked.
std::int32_t headerI32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t integer(const FieldValue& value) {
    const auto* number = std::get_if<std::int32_t>(&value);
    // The fallback is the minimum plus one and not the minimum, which a saturated write can really
    // store, so a value of another type stands out in the failure message.
    return number == nullptr ? std::numeric_limits<std::int32_t>::min() + 1 : *number;
}

std::string text(const FieldValue& value) {
    const auto* bytes = std::get_if<std::string>(&value);
    // The marker keeps a field that is no text apart from a text field that is empty.
    return bytes == nullptr ? "<not a text>" : *bytes;
}

class TableStoreTest : public ::testing::Test {
protected:
    std::filesystem::path makeTable(std::string_view name, const Schema& schema) {
        const std::filesystem::path path = m_dir / name;
        writeFile(path, emptyTableImage(schema));
        return path;
    }

    // A division table whose records have the classes and genders given, totals 100, 110, 120, …
    std::filesystem::path makeDivision(const std::vector<std::pair<int, std::string>>& students) {
        const std::filesystem::path path = makeTable("fenban.edb", divisionSchema());
        // A separate store writes the file and closes it before the return, so the case starts
        // with m_store untouched and the records on disk.
        TableStore store;
        EXPECT_TRUE(store.open(path));
        int total = 100;
        for (const auto& [classNumber, gender] : students) {
            store.addBlank();
            store.write(kNumber, std::to_string(total));
            store.write(kGender, gender);
            // Integer fields take a double. The running total also serves as the student's number,
            // so with three students the numbers are the texts 100, 110 and 120.
            store.write(kTotal, static_cast<double>(total));
            store.write(kClass, static_cast<double>(classNumber));
            total += 10;
        }
        store.close();
        // The result of close is not looked at, so a failed write would show only here.
        EXPECT_EQ(store.lastError(), "");
        return path;
    }

    std::vector<std::string> filesIn(const std::filesystem::path& directory) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
    // Declared after m_dir and so destroyed first: a store writes pending changes at its end,
    // which needs the directory still there.
    TableStore m_store;
};

TEST_F(TableStoreTest, addedRecordsTakeTheNextRecordNumberAndEmptyingKeepsIt) {
    const auto path = makeTable("xinxi.edb", rosterSchema());
    ASSERT_TRUE(m_store.open(path));
    ASSERT_TRUE(m_store.addBlank());
    EXPECT_EQ(m_store.bookmark(), 171);
    ASSERT_TRUE(m_store.addBlank());
    EXPECT_EQ(m_store.bookmark(), 172);
    // The bookmark is the lasting number stored in the record, 172 here, since a roster starts at
    // 171. recordNumber is only the position in the table.
    EXPECT_EQ(m_store.recordNumber(), 2);
    m_store.close();
    std::string bytes = readFile(path);
    EXPECT_EQ(headerI32(bytes, 16), 2);    // record count
    EXPECT_EQ(headerI32(bytes, 20), 173);  // next record number
    EXPECT_EQ(bytes.size(), 620u + 2 * 144);
    EXPECT_EQ(headerI32(bytes, 620), 171);
    EXPECT_EQ(headerI32(bytes, 620 + 144), 172);

    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.bookmark(), 171);
    // Emptying removes the records but keeps the next record number, so the header still says 173
    // after the close and the next record gets 173 instead of a reused 171.
    EXPECT_TRUE(m_store.empty());
    EXPECT_EQ(m_store.recordCount(), 0);
    EXPECT_TRUE(m_store.afterLast());
    m_store.close();
    bytes = readFile(path);
    EXPECT_EQ(bytes.size(), 620u);
    EXPECT_EQ(headerI32(bytes, 16), 0);
    EXPECT_EQ(headerI32(bytes, 20), 173);

    ASSERT_TRUE(m_store.open(path));
    ASSERT_TRUE(m_store.addBlank());
    EXPECT_EQ(m_store.bookmark(), 173);
}

TEST_F(TableStoreTest, addedRecordIsBlankAndCurrent) {
    ASSERT_TRUE(m_store.open(makeTable("banji.edb", stagedSchema())));
    ASSERT_TRUE(m_store.addBlank());
    EXPECT_FALSE(m_store.afterLast());
    EXPECT_EQ(m_store.fieldCount(), 7);
    EXPECT_EQ(m_store.fieldName(6), kTotal);
    // Field numbers run from 1 to 7, so 0 and 8 are the nearest ones outside on either side.
    EXPECT_EQ(m_store.fieldName(0), "");
    EXPECT_EQ(m_store.fieldName(8), "");
    for (int field = 1; field <= 7; ++field) {
        SCOPED_TRACE(field);
        const FieldValue value = m_store.read(field);
        // In the staged table fields 4 to 6 are integers, which read as 0 when blank; the others
        // are texts and read as empty. Both differ from the monostate that a missing field gives.
        if (field >= 4 && field <= 6) {
            EXPECT_EQ(integer(value), 0);
        } else {
            EXPECT_EQ(text(value), "");
        }
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m_store.read(8)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m_store.read("nosuchfield")));
}

#ifndef _WIN32  // a symbolic link to the open table
TEST_F(TableStoreTest, openingAnOpenFileFailsAndKeepsTheCurrentTable) {
    const auto division = makeDivision({{1, kBoy}, {2, kGirl}});
    const auto staged = makeTable("banji.edb", stagedSchema());
    std::filesystem::create_directory(m_dir / "sub");
    std::filesystem::create_symlink(division, m_dir / "link.edb");
    // A hard link has a path of its own that resolves to no other, so it can be recognised only by
    // the identity of the file, not by comparing resolved paths.
    std::filesystem::create_hard_link(division, m_dir / "hard.edb");

    ASSERT_TRUE(m_store.open(division));
    // Moves to the second record so that a table loaded anew, which would stand at the first, can
    // be told from the one left alone.
    m_store.skip();
    const std::filesystem::path spellings[] = {
        division,
        m_dir.path() / "sub" / ".." / "fenban.edb",
        m_dir.path() / "." / "fenban.edb",
        m_dir / "link.edb",
        m_dir / "hard.edb",
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        EXPECT_FALSE(m_store.open(spelling));
        // The message has to contain the name of the open table, even when the attempt came
        // through link.edb or hard.edb.
        EXPECT_NE(m_store.lastError().find("fenban.edb"), std::string::npos) << m_store.lastError();
        EXPECT_NE(m_store.lastError().find("already open"), std::string::npos) << m_store.lastError();
        EXPECT_EQ(m_store.recordCount(), 2);
        EXPECT_EQ(m_store.recordNumber(), 2);  // the current record did not move either
        EXPECT_TRUE(m_store.isCurrent(spelling));
    }

    // Also when the open table is not the current one.
    ASSERT_TRUE(m_store.open(staged));
    EXPECT_FALSE(m_store.open(division));
    // Staged and division both have the class as field 7, so the field name alone would not show
    // which is current; the record count does, 0 against 2.
    EXPECT_EQ(m_store.recordCount(), 0);
    EXPECT_EQ(m_store.fieldName(7), kClass);
    EXPECT_EQ(m_store.read(7), FieldValue{});
    EXPECT_TRUE(m_store.isCurrent(staged));
    EXPECT_FALSE(m_store.isCurrent(division));

    m_store.close();
    EXPECT_FALSE(m_store.isCurrent(staged));

    // Closed, it opens again.
    m_store.close("fenban");
    EXPECT_TRUE(m_store.open(division));
    EXPECT_EQ(m_store.lastError(), "");
}
#endif

TEST_F(TableStoreTest, aFileThatIsNoTableFailsToOpenNamingFileAndReason) {
    const auto staged = makeTable("banji.edb", stagedSchema());
    std::string damaged = emptyTableImage(divisionSchema());
    damaged[0] = 'X';
    writeFile(m_dir / "damaged.edb", damaged);
    writeFile(m_dir / "xinxi.edb", "");
    std::filesystem::create_directory(m_dir / "folder.edb");

    struct Case {
        const char* file;
        const char* reason;
    };
    // The cases fail for different reasons: wrong first bytes, too few bytes for a header, no file
    // at all, and a folder in place of a file.
    const Case cases[] = {
        {"damaged.edb", "WEDB"},
        {"xinxi.edb", "shorter than a table header"},
        {"missing.edb", "no such file"},
        {"folder.edb", "folder"},
    };
    ASSERT_TRUE(m_store.open(staged));
    // Adds an unsaved record, so the loop also shows that a failed open neither drops pending
    // changes nor moves away from them.
    m_store.addBlank();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(m_store.open(m_dir / c.file));
        EXPECT_NE(m_store.lastError().find(c.file), std::string::npos) << m_store.lastError();
        EXPECT_NE(m_store.lastError().find(c.reason), std::string::npos) << m_store.lastError();
        EXPECT_EQ(m_store.recordCount(), 1);
        EXPECT_EQ(m_store.bookmark(), 233);
    }
    m_store.close();
    EXPECT_EQ(readFile(m_dir / "xinxi.edb"), "");
    EXPECT_EQ(readFile(m_dir / "damaged.edb"), damaged);
}

// A table about to be rewritten is opened without reading its records: it must behave as open()
// followed by empty(), also for a table larger than the part read and for one that is damaged there.
TEST_F(TableStoreTest, openingEmptiedIsOpeningAndEmptying) {
    const auto large = makeTable("xinxi.edb", rosterSchema());
    ASSERT_TRUE(m_store.open(large));
    for (int i = 0; i < 8000; ++i) {  // 1.15 MB: past the header part that is read
        m_store.addBlank();
        m_store.write(1, std::to_string(i));
    }
    m_store.close();
    const std::string largeBytes = readFile(large);
    ASSERT_GT(largeBytes.size(), std::size_t{1} << 20);
    writeFile(m_dir / "small.edb", largeBytes.substr(0, 620 + 3 * 144));
    writeFile(m_dir / "small.edb", [&] {
        std::string bytes = largeBytes.substr(0, 620 + 3 * 144);
        // The count is 8000, 0x1F40, so both low bytes are nonzero and have to be replaced to give
        // 3. The next record number stays at 8171.
        bytes[16] = 3;  // record count
        bytes[17] = 0;
        return bytes;
    }());
    const auto emptyTable = makeTable("empty.edb", stagedSchema());
    // Only the last byte is missing, far beyond the part that openEmptied reads, so the loss has
    // to be noticed from the file's size.
    std::string truncated = largeBytes.substr(0, largeBytes.size() - 1);
    writeFile(m_dir / "truncated.edb", truncated);
    std::string damaged = largeBytes;
    damaged[0] = 'X';
    writeFile(m_dir / "damaged.edb", damaged);

    for (const char* name : {"xinxi.edb", "small.edb", "empty.edb", "truncated.edb", "damaged.edb", "none.edb"}) {
        SCOPED_TRACE(name);
        const auto path = m_dir / name;
        // The two stores work on separate files with equal content, plain as the reference and
        // emptied as the one under test, so neither sees the other's writes.
        const std::filesystem::path copy = m_dir / (std::string("copy-") + name);
        if (std::filesystem::exists(path)) {
            std::filesystem::copy_file(path, copy);
        }
        TableStore plain;
        const bool opened = plain.open(copy);
        const std::string plainError = plain.lastError();
        if (opened) {
            plain.empty();
            plain.close();
        }
        TableStore emptied;
        EXPECT_EQ(emptied.openEmptied(path), opened);
        if (opened) {
            EXPECT_EQ(emptied.recordCount(), 0);
            EXPECT_TRUE(emptied.afterLast());
            // One added record proves that the next record number survived, and gives both files
            // something to be written before their bytes are compared.
            ASSERT_TRUE(emptied.addBlank());
            plain.open(copy);
            plain.addBlank();
            EXPECT_EQ(emptied.bookmark(), plain.bookmark());
            plain.close();
            emptied.close();
            EXPECT_EQ(readFile(path), readFile(copy));
        } else {
            // The same reason, for the file's own name.
            std::string expected = plainError;
            // Apart from the prefix the two paths are equal, so with copy- taken out the messages
            // have to match word for word.
            expected.replace(expected.find("copy-"), 5, "");
            EXPECT_EQ(emptied.lastError(), expected);
            EXPECT_FALSE(emptied.hasCurrentTable());
        }
    }
}

// A table closed and opened again is taken back from memory only while its file is the one closed:
// a file replaced by another program (as this program replaces its files), or written to another
// size, is read anew.
TEST_F(TableStoreTest, reopenedTableSeesTheFileAsItIsNow) {
    const auto path = makeTable("banji.edb", stagedSchema());
    // Empties the table first, so count is the exact number of records afterwards. The lambda
    // returns nothing because ASSERT macros leave through a plain return.
    const auto writeStudents = [&](const std::filesystem::path& file, int count) {
        TableStore other;
        ASSERT_TRUE(other.open(file));
        ASSERT_TRUE(other.empty());
        for (int i = 0; i < count; ++i) {
            other.addBlank();
            other.write(1, "s" + std::to_string(i));
        }
        other.close();
    };
    writeStudents(path, 3);
    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.recordCount(), 3);
    m_store.close();
    // Unchanged: the same records again.
    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.recordCount(), 3);
    m_store.close();

    // Replaced by another writer with the same number of records (so the same size).
    writeStudents(path, 3);  // rewrites through its own temporary file: a new file under the name
    const auto replacement = m_dir / "replacement.edb";
    std::filesystem::copy_file(path, replacement);
    {
        TableStore other;
        ASSERT_TRUE(other.open(replacement));
        // Only the first record changes, so count and size stay equal and cannot give the
        // replacement away.
        other.write(1, "new");
        other.close();
    }
    std::filesystem::rename(replacement, path);
    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(tables::fieldText(m_store.read(1)), "new");
    m_store.close();

    // Written in place, one record longer.
    std::string bytes = readFile(path);
    // Repeats the last record of 96 bytes. The count at offset 16 has to rise with it, as bytes
    // past the counted records are ignored.
    bytes += bytes.substr(bytes.size() - 96);
    bytes[16] = 4;  // record count
    writeFile(path, bytes);
    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.recordCount(), 4);
    m_store.close();
}

// A rewrite that keeps the modification time (a coarse clock, or a tool that restores it) is told
// from the kept table by the file's size.
TEST_F(TableStoreTest, aRewriteToAnotherLengthAtTheSameTimeIsReadAgain) {
    const auto path = makeTable("banji.edb", stagedSchema());
    {
        TableStore other;
        ASSERT_TRUE(other.open(path));
        for (int i = 0; i < 3; ++i) {
            other.addBlank();
            other.write(1, "s" + std::to_string(i));
        }
        other.close();
    }
    ASSERT_TRUE(m_store.open(path));
    ASSERT_EQ(m_store.recordCount(), 3);
    m_store.close();  // kept
    const auto keptTime = std::filesystem::last_write_time(path);

    std::string bytes = readFile(path);
    bytes += bytes.substr(bytes.size() - 96);
    bytes[16] = 4;  // record count
    writeFile(path, bytes);
    // Puts the old time back, which leaves the size, 1004 against 908 bytes, as the sign of a
    // change. The assertion after it makes sure that the file system kept the time exactly;
    // otherwise the case could pass on the time alone.
    std::filesystem::last_write_time(path, keptTime);
    ASSERT_EQ(std::filesystem::last_write_time(path), keptTime);

    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.recordCount(), 4);
    m_store.close();
}

TEST_F(TableStoreTest, closeByNameFindsTheTableIgnoringCase) {
    const auto division = makeDivision({{1, kBoy}});
    const auto staged = makeTable("banji.edb", stagedSchema());
    const auto roster = makeTable("xinxi.edb", rosterSchema());

    ASSERT_TRUE(m_store.open(division));
    ASSERT_TRUE(m_store.open(staged));
    ASSERT_TRUE(m_store.open(roster));

    m_store.close("nothing");  // no such table: nothing happens
    EXPECT_EQ(m_store.fieldName(4), rosterSchema().fields[3].name);
    m_store.close("xinxi.edb");  // a file name with its extension is neither name nor path
    EXPECT_TRUE(m_store.hasCurrentTable());

    // A table below the current one: the current one stays.
    m_store.close("FenBan");
    EXPECT_TRUE(m_store.hasCurrentTable());
    EXPECT_EQ(m_store.fieldName(4), rosterSchema().fields[3].name);
    EXPECT_TRUE(m_store.open(division));  // closed, so it opens again
    // Closing the current table makes no other one current, though roster and staged are still
    // open.
    m_store.close();
    EXPECT_FALSE(m_store.hasCurrentTable());

    // The current table by its full path in other case: none is current afterwards, though the
    // staged table is still open.
    ASSERT_TRUE(m_store.open(division));
    std::string upper = division.string();
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string mixed = roster.string();
    mixed.replace(mixed.size() - 9, 5, "XinXi");
    m_store.close(mixed);
    EXPECT_TRUE(m_store.hasCurrentTable());  // xinxi was not current
    m_store.close(upper);
    EXPECT_FALSE(m_store.hasCurrentTable());
    EXPECT_FALSE(m_store.open(staged));  // still open
    m_store.close("BANJI");
    EXPECT_TRUE(m_store.open(staged));
}

TEST_F(TableStoreTest, findTestsFromTheCurrentRecordAndSkipStopsAfterTheLast) {
    ASSERT_TRUE(m_store.open(makeDivision({{1, kBoy}, {2, kBoy}, {1, kGirl}, {3, kGirl}, {1, kBoy}})));
    EXPECT_EQ(m_store.recordNumber(), 1);
    // The condition gets no argument: it reads the current record, which find sets to each record
    // it tests.
    auto inClassOne = [this] { return integer(m_store.read(kClass)) == 1; };

    std::vector<int> found;
    int rounds = 0;
    // The classes are 1, 2, 1, 3, 1. A hit leaves the record current, and find would return it
    // again at once, so skip has to follow. The limit of 10 rounds keeps a store that does not
    // advance from looping without end.
    while (m_store.find(inClassOne) && rounds++ < 10) {
        found.push_back(m_store.recordNumber());
        m_store.skip();
    }
    EXPECT_EQ(found, (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(m_store.afterLast());
    EXPECT_EQ(m_store.recordNumber(), 6);

    // From a record that does not pass, none later passes: false and the record stays.
    m_store.goToFirst();
    m_store.skip(3);
    EXPECT_EQ(m_store.recordNumber(), 4);
    // Class 2 occurs only in record 2, behind the current one; find neither goes back nor wraps
    // round.
    EXPECT_FALSE(m_store.find([this] { return integer(m_store.read(kClass)) == 2; }));
    EXPECT_EQ(m_store.recordNumber(), 4);
    EXPECT_EQ(integer(m_store.read(kClass)), 3);

    // The current record itself is tested first.
    EXPECT_TRUE(m_store.find([this] { return integer(m_store.read(kClass)) == 3; }));
    EXPECT_EQ(m_store.recordNumber(), 4);

    m_store.skip(0);
    m_store.skip(-2);
    EXPECT_EQ(m_store.recordNumber(), 4);
    // Adding this to position 4 would overflow an int, so the move has to be limited to one past
    // the last record, here 6.
    m_store.skip(std::numeric_limits<int>::max());
    EXPECT_TRUE(m_store.afterLast());
    EXPECT_EQ(m_store.bookmark(), 0);
    m_store.skip();
    EXPECT_EQ(m_store.recordNumber(), 6);
    int calls = 0;
    // After the last record there is nothing to test, so a condition that would accept anything is
    // not even called.
    EXPECT_FALSE(m_store.find([&] { return ++calls > 0; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(TableStoreTest, emptyTableIsAfterLastAndFindsNothing) {
    ASSERT_TRUE(m_store.open(makeTable("fenban.edb", divisionSchema())));
    EXPECT_TRUE(m_store.afterLast());
    EXPECT_EQ(m_store.recordCount(), 0);
    // An empty function stands for a condition that each record passes, so false here comes from
    // the lack of records.
    EXPECT_FALSE(m_store.find({}));
    m_store.skip();
    EXPECT_TRUE(m_store.afterLast());
    EXPECT_EQ(m_store.read(1), FieldValue{});
    EXPECT_FALSE(m_store.write(1, std::string("x")));  // no current record to write into
    // No record passes, and the result is 0.0 instead of a division by a count of zero.
    EXPECT_EQ(m_store.average([] { return 1.0; }, {}), 0.0);
    EXPECT_EQ(m_store.count({}), 0);
}

// One write attempt and what it should do. A text goes into a text field and a number into an
// integer field; other pairings and field numbers are refused and leave the old value.
struct Pairing {
    const char* name;
    int field;  // in the division table: 1-3 texts, 4-7 integers
    WriteValue value;
    bool written;
    FieldValue expected;  // what the field reads afterwards; it held "old" or 77 before
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Numbers lose their fraction toward zero, 85.99 to 85 and -85.99 to -85, and stop at the 32-bit
// limits. NaN and values out of range need a rule of their own, because converting them directly
// to an integer is undefined. The text with a zero byte is given its length, 5, so that the bytes
// after the zero really reach the store.
const Pairing kPairings[] = {
    {"textIntoText", 2, std::string("Wang"), true, std::string("Wang")},
    {"emptyTextIntoText", 2, std::string(), true, std::string()},
    {"textStopsAtItsZeroByte", 2, std::string("ab\0cd", 5), true, std::string("ab")},
    {"numberIntoInteger", 6, 180.0, true, std::int32_t{180}},
    {"fractionTruncatedTowardZero", 6, 85.99, true, std::int32_t{85}},
    {"negativeFractionTruncatedTowardZero", 6, -85.99, true, std::int32_t{-85}},
    {"tinyNegativeBecomesZero", 6, -0.5, true, std::int32_t{0}},
    {"aboveTheLimitSaturates", 6, 1e12, true, std::int32_t{2147483647}},
    {"belowTheLimitSaturates", 6, -1e12, true, std::int32_t{-2147483647 - 1}},
    {"justBelowTheLimit", 6, 2147483646.9, true, std::int32_t{2147483646}},
    {"infinitySaturates", 6, kInfinity, true, std::int32_t{2147483647}},
    {"notANumberBecomesZero", 6, kNaN, true, std::int32_t{0}},
    {"numberIntoText", 1, 5.0, false, std::string("old")},
    {"textIntoInteger", 7, std::string("3"), false, std::int32_t{77}},
    {"fieldNumberZero", 0, std::string("x"), false, FieldValue{}},
    {"fieldNumberPastTheLast", 8, 1.0, false, FieldValue{}},
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second base derived from Test.
class WritePairing : public TableStoreTest, public ::testing::WithParamInterface<Pairing> {};

TEST_P(WritePairing, writesOnlyMatchingValues) {
    const Pairing& pairing = GetParam();
    ASSERT_TRUE(m_store.open(makeTable("fenban.edb", divisionSchema())));
    ASSERT_TRUE(m_store.addBlank());
    for (int field = 1; field <= 3; ++field) {
        // Known values go in first, so a refused write can be told from one that blanked the
        // field.
        ASSERT_TRUE(m_store.write(field, std::string("old")));
    }
    for (int field = 4; field <= 7; ++field) {
        ASSERT_TRUE(m_store.write(field, 77.0));
    }
    EXPECT_EQ(m_store.write(pairing.field, pairing.value), pairing.written);
    EXPECT_EQ(m_store.read(pairing.field), pairing.expected);

    // The same by name, on a second record.
    if (pairing.field >= 1 && pairing.field <= 7) {
        const std::string name = m_store.fieldName(pairing.field);
        ASSERT_TRUE(m_store.addBlank());
        m_store.write(name, pairing.field <= 3 ? WriteValue{std::string("old")} : WriteValue{77.0});
        EXPECT_EQ(m_store.write(name, pairing.value), pairing.written);
        EXPECT_EQ(m_store.read(name), pairing.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Division, WritePairing, ::testing::ValuesIn(kPairings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(TableStoreTest, unknownFieldNameWritesNothing) {
    ASSERT_TRUE(m_store.open(makeTable("xinxi.edb", rosterSchema())));
    ASSERT_TRUE(m_store.addBlank());
    // Names have to match exactly; the added blank is not trimmed.
    EXPECT_FALSE(m_store.write(kNumber + " ", std::string("1")));  // 学号 followed by a blank
    EXPECT_FALSE(m_store.write("", std::string("1")));
    EXPECT_EQ(m_store.read(kNumber), FieldValue{std::string()});
}

TEST_F(TableStoreTest, longTextIsCutAtACharacterBoundary) {
    const std::string nineteen(19, '1');
    const std::string eighteen(18, '1');
    const std::string boy = kBoy;                     // two bytes
    const std::string fourByte = "\x81\x30\x81\x30";  // a GB18030 four-byte character
    struct Case {
        const char* name;
        std::string written;
        std::string read;
    };
    // The field is 20 bytes wide. 19 digits and a double-byte character make 21, and a cut at 20
    // would leave half a character, so 19 bytes stay. 17 letters and a four-byte character also
    // make 21, and all four bytes go. A character that ends at byte 20 is kept.
    const Case cases[] = {
        {"doubleByteCharacterAcrossTheEnd", nineteen + boy, nineteen},
        {"doubleByteCharacterEndingAtTheWidth", eighteen + boy, eighteen + boy},
        {"fourByteCharacterAcrossTheEnd", std::string(17, 'a') + fourByte, std::string(17, 'a')},
        {"asciiLongerThanTheWidth", std::string(25, 'x'), std::string(20, 'x')},
        {"tenDoubleByteCharacters", std::string(20, '\xB0') + "\xA1\xA1", std::string(20, '\xB0')},
    };
    ASSERT_TRUE(m_store.open(makeTable("xinxi.edb", rosterSchema())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_store.addBlank());
        EXPECT_TRUE(m_store.write(kNumber, c.written));
        EXPECT_EQ(m_store.read(kNumber), FieldValue{c.read});
        // A shorter text afterwards leaves nothing of the longer one behind.
        EXPECT_TRUE(m_store.write(kNumber, std::string("7")));
        EXPECT_EQ(m_store.read(kNumber), FieldValue{std::string("7")});
    }
}

TEST_F(TableStoreTest, averageAndCountSeeEachRecordAndKeepTheCurrentOne) {
    // Totals 100, 110, 120, 130, 140.
    ASSERT_TRUE(m_store.open(makeDivision({{1, kBoy}, {2, kBoy}, {1, kGirl}, {3, kGirl}, {1, kBoy}})));
    // Stands at record 4, neither first nor last, so a scan that does not return to where it was
    // is noticed by the recordNumber check below.
    m_store.skip(3);
    auto inClass = [this](int c) { return [this, c] { return integer(m_store.read(kClass)) == c; }; };
    auto total = [this] { return static_cast<double>(integer(m_store.read(kTotal))); };

    // Class 1 holds 100, 120 and 140, class 3 only 130. With no record in class 4 the average is
    // 0, and all five give 600 / 5 = 120.
    EXPECT_DOUBLE_EQ(m_store.average(total, inClass(1)), 120.0);
    EXPECT_DOUBLE_EQ(m_store.average(total, inClass(3)), 130.0);
    EXPECT_EQ(m_store.average(total, inClass(4)), 0.0);
    EXPECT_DOUBLE_EQ(m_store.average(total, {}), 120.0);
    EXPECT_EQ(m_store.count(inClass(1)), 3);
    EXPECT_EQ(m_store.count(inClass(4)), 0);
    EXPECT_EQ(m_store.count([this] { return text(m_store.read(kGender)) == kBoy; }), 3);
    EXPECT_EQ(m_store.count({}), 5);
    EXPECT_EQ(m_store.recordNumber(), 4);

    // The value is taken only for records that pass.
    int values = 0;
    m_store.average(
        [&] {
            ++values;
            return 1.0;
        },
        inClass(1));
    EXPECT_EQ(values, 3);

    // From just after the last record too.
    m_store.skip(10);
    EXPECT_EQ(m_store.count(inClass(1)), 3);
    EXPECT_TRUE(m_store.afterLast());
}

TEST_F(TableStoreTest, conditionThatClosesTheTableEndsTheScan) {
    ASSERT_TRUE(m_store.open(makeDivision({{1, kBoy}, {2, kBoy}, {3, kBoy}})));
    int calls = 0;
    // Once the table is closed the accepted record is gone, so find answers false although the
    // condition returned true.
    EXPECT_FALSE(m_store.find([&] {
        ++calls;
        m_store.close();
        return true;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(m_store.hasCurrentTable());

    ASSERT_TRUE(m_store.open(m_dir / "fenban.edb"));
    const auto staged = makeTable("banji.edb", stagedSchema());
    calls = 0;
    // Opening the second table returns true, so the first record counts. The scan then stops,
    // because the current table is no longer the one it began with, and the new table stays
    // current.
    EXPECT_EQ(m_store.count([&] {
        ++calls;
        return m_store.open(staged);  // switches the current table
    }),
              1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_store.recordCount(), 0);  // the staged table is current now

    // A condition that empties the table it scans.
    m_store.close("banji");
    m_store.close("fenban");
    ASSERT_TRUE(m_store.open(m_dir / "fenban.edb"));
    m_store.skip(2);
    // Position 3 no longer exists once the condition has emptied the table, so count cannot go
    // back to it and ends after the last. The one call returned true and was counted.
    EXPECT_EQ(m_store.count([&] { return m_store.empty(); }), 1);
    EXPECT_TRUE(m_store.afterLast());
}

TEST_F(TableStoreTest, withoutACurrentTableNothingHappens) {
    const auto path = makeDivision({{1, kBoy}});
    ASSERT_TRUE(m_store.open(path));
    m_store.close();
    for (int round = 0; round < 2; ++round) {  // closed, and never opened
        TableStore fresh;
        TableStore& store = round == 0 ? m_store : fresh;
        EXPECT_FALSE(store.hasCurrentTable());
        EXPECT_FALSE(store.empty());
        store.goToFirst();
        EXPECT_FALSE(store.find({}));
        store.skip();
        // True without a table, so a loop that runs until afterLast ends at once.
        EXPECT_TRUE(store.afterLast());
        EXPECT_EQ(store.recordCount(), 0);
        EXPECT_FALSE(store.addBlank());
        EXPECT_FALSE(store.write(1, std::string("x")));
        EXPECT_FALSE(store.write(kClass, 1.0));
        EXPECT_EQ(store.read(1), FieldValue{});
        EXPECT_EQ(store.read(kClass), FieldValue{});
        EXPECT_EQ(store.fieldCount(), 0);
        EXPECT_EQ(store.fieldName(1), "");
        EXPECT_EQ(store.recordNumber(), 0);
        EXPECT_EQ(store.bookmark(), 0);
        EXPECT_EQ(store.average([] { return 1.0; }, {}), 0.0);
        EXPECT_EQ(store.count({}), 0);
        EXPECT_FALSE(store.flush());
        store.close();
        store.close("fenban");
    }
    // The file is as the one division left it.
    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.recordCount(), 1);
}

TEST_F(TableStoreTest, changesReachTheFileAtFlushAndCloseAndAtTheStoreEnd) {
    const auto path = makeTable("banji.edb", stagedSchema());
    {
        TableStore store;
        ASSERT_TRUE(store.open(path));
        store.addBlank();
        store.write(kTotal, 171.0);
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(headerI32(readFile(path), 16), 1);
        EXPECT_TRUE(store.hasCurrentTable());
        store.addBlank();
        store.write(kTotal, 96.0);
    }  // the store's end writes the rest
    const std::string bytes = readFile(path);
    EXPECT_EQ(headerI32(bytes, 16), 2);
    // The total lies at offset 72 of a staged record. The two records begin at 620 and 716.
    EXPECT_EQ(headerI32(bytes, 620 + 72), 171);
    EXPECT_EQ(headerI32(bytes, 620 + 96 + 72), 96);
    EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"banji.edb"});
}

TEST_F(TableStoreTest, unchangedTableIsNotRewritten) {
    const auto path = makeDivision({{1, kBoy}, {2, kGirl}});
    // Bytes after the last record would be dropped by a rewrite; they show whether one happened.
    std::string bytes = readFile(path) + "tail";
    writeFile(path, bytes);

    ASSERT_TRUE(m_store.open(path));
    // Reading, scanning and moving do not mark the table as changed. find also makes record 2
    // current, the one into which the writes below repeat its own values.
    m_store.find([this] { return integer(m_store.read(kClass)) == 2; });
    m_store.count({});
    m_store.average([] { return 1.0; }, {});
    // 2.4 is cut to 2, which the field already holds. The write succeeds, yet leaves the bytes
    // equal and so gives no reason to rewrite.
    EXPECT_TRUE(m_store.write(kClass, 2.4));  // the same value once truncated
    EXPECT_TRUE(m_store.write(kGender, std::string(kGirl)));
    m_store.goToFirst();
    m_store.skip();
    EXPECT_TRUE(m_store.flush());
    m_store.close();
    EXPECT_EQ(readFile(path), bytes);

    // Emptying an empty table changes nothing either.
    const auto empty = makeTable("banji.edb", stagedSchema());
    writeFile(empty, emptyTableImage(stagedSchema()) + "tail");
    ASSERT_TRUE(m_store.open(empty));
    EXPECT_TRUE(m_store.empty());
    m_store.close();
    EXPECT_EQ(readFile(empty), emptyTableImage(stagedSchema()) + "tail");
}

TEST_F(TableStoreTest, fullDiskLeavesTheOldFileAndReportsIt) {
    const auto path = makeDivision({{1, kBoy}, {2, kGirl}});
    const std::string old = readFile(path);

    ASSERT_TRUE(m_store.open(path));
    // Three division records need 620 + 240 = 860 bytes.
    m_store.setDiskSpace(700);  // room for the header, not for three records
    m_store.addBlank();
    m_store.write(kClass, 3.0);
    EXPECT_FALSE(m_store.flush());
    EXPECT_NE(m_store.lastError().find("fenban.edb"), std::string::npos) << m_store.lastError();
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"fenban.edb"});  // no temporary left
    EXPECT_EQ(m_store.recordCount(), 3);  // a failed flush keeps the changes in memory

    m_store.setDiskSpace(std::nullopt);  // room again
    EXPECT_TRUE(m_store.flush());
    EXPECT_EQ(m_store.lastError(), "");
    EXPECT_EQ(headerI32(readFile(path), 16), 3);

    m_store.setDiskSpace(0);
    m_store.empty();
    // Closing lets go of the table even if it cannot be written, unlike flush, which can be tried
    // again. The emptying is lost and the file keeps its three records.
    m_store.close();
    EXPECT_NE(m_store.lastError().find("lost"), std::string::npos) << m_store.lastError();
    EXPECT_FALSE(m_store.hasCurrentTable());
    // The loss outlives lastError, which the next open clears.
    ASSERT_TRUE(m_store.open(path));
    EXPECT_EQ(m_store.lastError(), "");
    ASSERT_EQ(m_store.lostChanges().size(), 1u);
    EXPECT_NE(m_store.lostChanges()[0].find("fenban.edb"), std::string::npos);
    m_store.close();
    EXPECT_EQ(headerI32(readFile(path), 16), 3);
    EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"fenban.edb"});
}

TEST_F(TableStoreTest, writeBackOverSomethingElseFailsAndLeavesIt) {
    const auto path = makeDivision({{1, kBoy}});
    ASSERT_TRUE(m_store.open(path));
    m_store.addBlank();
    // Meanwhile the table file has become a folder with a file in it: the rename cannot replace it.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    writeFile(path / "keep.txt", "keep");

    m_store.close();
    EXPECT_NE(m_store.lastError().find("fenban.edb"), std::string::npos) << m_store.lastError();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(readFile(path / "keep.txt"), "keep");
    // Only the folder is listed, so no temporary file of the failed write has stayed behind.
    EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"fenban.edb"});
}

TEST_F(TableStoreTest, writeBackIntoAVanishedFolderFails) {
    std::filesystem::create_directory(m_dir / "gone");
    const auto path = m_dir.path() / "gone" / "banji.edb";
    writeFile(path, emptyTableImage(stagedSchema()));
    ASSERT_TRUE(m_store.open(path));
    m_store.addBlank();
    std::filesystem::remove_all(m_dir / "gone");

    m_store.close();
    EXPECT_NE(m_store.lastError().find("banji.edb"), std::string::npos) << m_store.lastError();
    // The failed write must not have made the folder again.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "gone"));
}

#ifndef _WIN32  // a symbolic link to the table
TEST_F(TableStoreTest, writeBackFollowsALinkToTheTable) {
    const auto path = makeTable("banji.edb", stagedSchema());
    std::filesystem::create_symlink(path, m_dir / "link.edb");
    ASSERT_TRUE(m_store.open(m_dir / "link.edb"));
    m_store.addBlank();
    m_store.close();
    // Renaming a new file onto the link's own path would replace the link by a regular file and
    // leave the table unchanged, so the path has to be resolved before the write.
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "link.edb"));
    EXPECT_EQ(headerI32(readFile(path), 16), 1);
}
#endif

}  // namespace
}  // namespace quorvel::tables
