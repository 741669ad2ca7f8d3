#pragma once
// Saving a printable list the page canvas made (platform/pdf/PageCanvas.h), for the class lists
// (ClassListPdf.cpp) and the list for posting (PublicList.cpp).

#include <filesystem>
#include <optional>
#include <string>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

// Writes a document pdf::renderPdf made to `target`, whole or not at all; when it made none, the failure
// names `target` with renderPdf's reason.
workbook::WriteResult savePdf(const std::optional<std::string>& bytes, const std::string& reason,
                              const std::filesystem::path& target);

}  // namespace quorvel::exporting
