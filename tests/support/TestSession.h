#pragma once
// A whole session without a window: a fresh data directory with the built-in tables, the main
// window's state, a table store and a scripted user — what the commands are handed.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "support/ScriptedDesktop.h"
#include "tables/DataFiles.h"
#include "tables/TableFile.h"
#include "tables/TableStore.h"
#include "text/Gb18030.h"

namespace quorvel::testing {

// A directory removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("quorvel-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// One staged or roster student, texts in UTF-8 for readable tests.
struct Student {
    std::string number, name, gender, score1, score2, total;
};

struct TestSession {
    TempDir dir;
    core::MainWindowState window;
    tables::TableStore store;
    ScriptedDesktop desktop;
    core::CommandContext context{
        window, desktop, store, tables::DataPaths{dir.path()}, dir.path() / "no-overrides.ini", nullptr, false};

    TestSession() {
        tables::createMissingDataFiles(context.paths, [] { return std::string("not a workbook"); });
    }

    // Fills the staging list as the staging leaves it (all seven columns, 班级 empty).
    void stage(const std::vector<Student>& students) {
        auto& list = window.stagingList;
        list.deleteAllRows();
        for (const auto& s : students) {
            const int row = list.insertRow(list.rowCount());
            const std::string cells[] = {s.number, s.name, s.gender, s.score1, s.score2, s.total};
            for (int c = 0; c < 6; ++c) {
                list.setCellText(row, c, text::gbk(cells[c]));
            }
        }
    }

    // Appends records to the roster table (all text fields), as the import run leaves them.
    void fillRoster(const std::vector<Student>& students) {
        store.open(context.paths.roster());
        for (const auto& s : students) {
            store.addBlank();
            const std::string cells[] = {s.number, s.name, s.gender, s.score1, s.score2, s.total};
            for (int field = 1; field <= 6; ++field) {
                store.write(field, text::gbk(cells[field - 1]));
            }
        }
        store.close();
    }

    void writeRules(const std::string& iniText) {
        const auto path = dir.path() / "h.ini";
        std::ofstream(path, std::ios::binary) << iniText;
        context.rulesFile = path;
    }
};

// A list column as UTF-8 texts, for readable expectations.
inline std::vector<std::string> column(const ui::ReportList& list, int columnIndex) {
    std::vector<std::string> out;
    for (int row = 0; row < list.rowCount(); ++row) {
        out.push_back(text::gb18030ToUtf8Lossy(list.cellText(row, columnIndex)));
    }
    return out;
}

inline std::string utf8(std::string_view gbk) { return text::gb18030ToUtf8Lossy(gbk); }

}  // namespace quorvel::testing
