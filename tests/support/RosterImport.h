#pragma once
// A roster imported as a user imports it: a CSV file written at test time, chosen in the import window
// and started with every column checked. Link quorvel_import to use it.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "core/Paths.h"
#include "import/ImportWindow.h"
#include "support/TestSession.h"

namespace quorvel::testing {

// The import window as a user drives it: the roster is chosen in the file dialog and started, after
// `adjust` (when given) changed the checks or the kinds of the columns.
class ChoosingWindow : public core::ImportWindowHost {
public:
    explicit ChoosingWindow(std::filesystem::path roster, std::function<void(import::ImportWindow&)> adjust = {})
        : m_roster(std::move(roster)), m_adjust(std::move(adjust)) {}
    core::Outcome runModal(core::CommandContext& context) override {
        import::ImportWindow window(context);
        window.created();
        window.workbookPathBox.setText(core::gbkFromPath(m_roster));
        window.readColumnTitles();
        window.selectAll();
        if (m_adjust) {
            m_adjust(window);
        }
        window.runImport();
        return window.commandOutcome();
    }

private:
    std::filesystem::path m_roster;
    std::function<void(import::ImportWindow&)> m_adjust;
};

inline void writeCsv(const std::filesystem::path& path, const std::vector<Student>& students) {
    std::ofstream out(path, std::ios::binary);
    out << "学号,姓名,性别,指标分数一,指标分数二,总分\r\n";
    for (const Student& s : students) {
        out << s.number << ',' << s.name << ',' << s.gender << ',' << s.score1 << ',' << s.score2 << ',' << s.total
            << "\r\n";
    }
}

// A file's bytes, or "(a folder)" where a folder took its place.
inline std::string fileBytes(const std::filesystem::path& path) {
    if (std::filesystem::is_directory(path)) {
        return "(a folder)";
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorvel::testing
