/*
 * Works out which folder a file dialog opens in and how the shown name follows a change of filter
 * entry. The filter is a flat string cut at its bars, from which an entry's pattern and then its
 * extension are taken. nameForEntryChange prefers the caller's proposals and falls back on
 * swapping the extension. FolderMemory checks its folders on the disk when asked, not when they
 * are stored.
 */
#include "ui/FileProposals.h"

#include <system_error>

#include "text/AsciiCase.h"
#include "ui/Desktop.h"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& folder) {
    std::error_code error;
    // The error_code overload makes a folder that cannot be examined count as none instead of
    // throwing.
    return !folder.empty() && fs::is_directory(folder, error);
}

// The name without its extension. In GBK a '.' or '/' byte is always that character (a trail byte is
// never below 0x40 and a four-byte sequence's digits are no dot), so the bytes can be searched.
std::string_view stemOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    // A leading dot (".xls") or one in a folder part ("a.b\c") starts no extension.
    if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash)) {
        return name;
    }
    return name.substr(0, dot);
}

// The "description|pattern" pair `entry` of the filter: its pattern, or empty.
std::string_view entryPattern(std::string_view filter, int entry) {
    if (entry < 0) {
        return {};
    }
    std::size_t start = 0;
    // Entry n's pattern follows 2n + 1 bars: in "A|*.xls|B|*.txt", entry 1 skips three and gives
    // "*.txt".
    for (int field = 0; field < 2 * entry + 1; ++field) {
        start = filter.find('|', start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    const std::size_t end = filter.find('|', start);
    return filter.substr(start, end == std::string_view::npos ? filter.size() - start : end - start);
}

std::string proposalFor(const FileDialogRequest& request, int entry) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= request.entryFileNames.size()) {
        return {};
    }
    return request.entryFileNames[static_cast<std::size_t>(entry)];
}

}  // namespace

fs::path FolderMemory::folderToOpen() const {
    // m_last is kept even when this fails, so a drive put back is used again.
    if (isFolder(m_last)) {
        return m_last;
    }
    return isFolder(m_first) ? m_first : fs::path();
}

void FolderMemory::remember(const fs::path& chosenFile) {
    if (chosenFile.has_parent_path()) {
        m_last = chosenFile.parent_path();
    }
}

std::string entryExtension(const FileDialogRequest& request, int entry) {
    std::string_view pattern = entryPattern(request.filter, entry);
    pattern = pattern.substr(0, pattern.find(';'));  // the first of "*.xls;*.xlsx"
    const std::size_t dot = pattern.rfind('.');
    // The '*' after the dot in "*.*" means no particular extension.
    if (dot == std::string_view::npos || pattern.find('*', dot) != std::string_view::npos) {
        return {};
    }
    return text::asciiLowered(pattern.substr(dot));
}

std::string nameForEntryChange(const FileDialogRequest& request, std::string_view shown, int from, int to) {
    const std::string before = proposalFor(request, from);
    const std::string after = proposalFor(request, to);
    if (!after.empty() && !before.empty() && stemOf(shown) == stemOf(before)) {
        return after;
    }
    const std::string extension = entryExtension(request, to);
    const std::string_view stem = stemOf(shown);
    // Equal sizes mean the shown name has no extension, and none is added here: "notes" stays,
    // while "notes.xls" becomes "notes.txt".
    if (extension.empty() || stem.size() == shown.size()) {
        return std::string(shown);
    }
    return std::string(stem) + extension;
}

}  // namespace quorvel::ui
