#pragma once
// The program's four data files in its own directory: the three tables and the roster template
// workbook, and their creation at start-up when missing; and where the extra table lies.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tables/SafeFile.h"

namespace quorvel::tables {

struct DataPaths {
    std::filesystem::path directory;

    std::filesystem::path division() const;          // fenban.edb
    std::filesystem::path roster() const;            // xinxi.edb
    std::filesystem::path staged() const;            // banji.edb
    std::filesystem::path templateWorkbook() const;  // 学生名册模板.xls
    // fujia.edb: the roster's extra columns (ExtraTable.h), there only while the roster has some;
    // never created at start-up.
    std::filesystem::path extras() const;
};

struct DataFilesReport {
    std::vector<std::filesystem::path> removedLeftovers;  // temporary files of a killed run, removed
    std::vector<std::filesystem::path> created;           // in the order they were written
    std::vector<std::string> failures;                    // one message per file that could not be written (UTF-8)
};

// The data folder at start-up (the window's and the batch command line's). First removes the temporary
// files that a killed run of the table store left in the folder ("fenban.edb.4711.3.tmp": a table's
// name, a process id, a serial) and that no running process holds; no other file is touched. Then
// writes each missing file, in the order division, roster, staged, template workbook: a table as its
// built-in empty table, the workbook as templateImage(), which is called only when the workbook is
// missing. Whatever already exists under a path (a file, even an empty or damaged one, a folder, a
// link) is never read, tested or replaced. A file that cannot be written is skipped and the next one
// tried; a file appears whole or not at all. An empty template image counts as a failure, since an
// empty workbook, once written, would never be replaced. `space` is the test seam of SafeFile.h.
DataFilesReport createMissingDataFiles(const DataPaths& paths, const std::function<std::string()>& templateImage,
                                       std::optional<DiskSpace> space = std::nullopt);

// The directory of the running executable, without a trailing separator: from /proc/self/exe on
// Linux, GetModuleFileNameW on Windows; when that fails, the folder of argv0 (made absolute), and
// the current directory when argv0 is null or empty.
std::filesystem::path programDirectory(const char* argv0);

}  // namespace quorvel::tables
