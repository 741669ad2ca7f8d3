/*
 * Chooses the file format from the target's extension, saves the workbook, and turns a failed
 * result into a Chinese message. For .xlsx the workbook is checked first and then written through
 * a temporary path; for .xls the complete file is built in memory before the target is involved.
 * Either way the outcome is a WriteResult, whose fields describe() reads according to its error
 * code, so whoever sets an error must also fill the fields that its message uses.
 */
#include "workbook/write/WorkbookWriter.h"

#include <string_view>

#include "text/AsciiCase.h"
#include "workbook/write/AtomicFile.h"
#include "workbook/write/Biff8Writer.h"
#include "workbook/write/Utf.h"
#include "workbook/write/Validate.h"
#include "workbook/write/XlsxWriter.h"

namespace quorvel::workbook {
namespace fs = std::filesystem;
namespace {

std::string pathText(const fs::path& path) {
    // u8string() yields char8_t units, which do not convert to std::string implicitly, so the
    // bytes are copied one by one.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A name from the caller may be the very thing that is wrong with it; keep the message valid UTF-8.
std::string sheetText(const std::string& name) { return utf16Length(name) ? name : std::string("（无法显示）"); }

// A result does not record its format, so it is inferred from the limit: 65536 or 256 means .xls,
// 1048576 or 16384 means .xlsx. This works only while the limits of the two formats differ.
std::string formatName(std::size_t limit) { return limit == kXlsMaxRows || limit == kXlsMaxColumns ? ".xls" : ".xlsx"; }

// Prints row and column as they are, relying on checkWorkbook having already made them 1-based.
std::string place(const WriteResult& r) {
    return "工作表“" + sheetText(r.sheet) + "”第 " + std::to_string(r.row) + " 行第 " + std::to_string(r.column) +
           " 列";
}

std::string withReason(const std::string& text, const WriteResult& r) {
    return r.reason.empty() ? text : text + "（" + r.reason + "）";
}

}  // namespace

// The switch has no default, which lets a compiler warn when a new WriteError lacks a text; the
// return after it covers values outside the enumeration.
std::string describe(WriteError error) {
    switch (error) {
        case WriteError::None:
            return {};
        case WriteError::TooManyRows:
            return "工作表的行数超过了文件格式的上限";
        case WriteError::TooManyColumns:
            return "工作表的列数超过了文件格式的上限";
        case WriteError::TextTooLong:
            // The number is spelled out here because a bare error code carries no limit; it has to
            // stay equal to kMaxTextLength.
            return "单元格的文字超过了 32767 个字符";
        case WriteError::InvalidText:
            return "单元格的文字不是有效的 UTF-8 编码";
        case WriteError::InvalidNumber:
            return "单元格的数值不是有限的数";
        case WriteError::BadSheetName:
            return "工作表名称不可用";
        case WriteError::TooLarge:
            return "工作簿太大，超出了文件格式的容量";
        case WriteError::FolderMissing:
            return "文件夹不存在";
        case WriteError::TargetIsDirectory:
            return "已有同名的文件夹";
        case WriteError::CannotCreate:
            return "无法在文件夹中创建文件";
        case WriteError::CannotWrite:
            return "写入文件失败";
        case WriteError::CannotReplace:
            return "无法用新文件替换原有文件";
    }
    return {};
}

std::string describe(const WriteResult& r) {
    std::string body;
    switch (r.error) {
        case WriteError::None:
            return {};
        case WriteError::TooManyRows:
            body = "工作表“" + sheetText(r.sheet) + "”有 " + std::to_string(r.count) + " 行，超过 " +
                   formatName(r.limit) + " 文件的上限 " + std::to_string(r.limit) + " 行。";
            // Switching formats helps only when the .xls limit was hit; a sheet beyond 1048576
            // rows gets no such advice.
            if (r.limit == kXlsMaxRows) {
                body += "请改为保存成 .xlsx 文件。";
            }
            break;
        case WriteError::TooManyColumns:
            body = "工作表“" + sheetText(r.sheet) + "”第 " + std::to_string(r.row) + " 行有 " +
                   std::to_string(r.count) + " 列，超过 " + formatName(r.limit) + " 文件的上限 " +
                   std::to_string(r.limit) + " 列。";
            if (r.limit == kXlsMaxColumns) {
                body += "请改为保存成 .xlsx 文件。";
            }
            break;
        case WriteError::TextTooLong:
            body = place(r) + "的文字有 " + std::to_string(r.count) + " 个字符，超过上限 " + std::to_string(r.limit) +
                   " 个字符。";
            break;
        case WriteError::InvalidText:
            body = place(r) + "的文字不是有效的 UTF-8 编码。";
            break;
        case WriteError::InvalidNumber:
            body = place(r) + "的数值不是有限的数。";
            break;
        case WriteError::BadSheetName:
            body = "工作表名称“" + sheetText(r.sheet) +
                   "”不可用：名称须为 1 到 31 个字符，不能含有 : \\ / ? * [ ]，不能以单引号开头或结尾，"
                   "也不能与其他工作表重名。";
            break;
        case WriteError::TooLarge:
            body = "工作簿太大，超出了文件格式的容量。";
            break;
        case WriteError::FolderMissing: {
            // A bare file name such as "a.xls" has an empty parent path, so the current folder is
            // shown as "." instead of empty quotes.
            const fs::path folder = r.path.parent_path();
            body = "文件夹“" + pathText(folder.empty() ? fs::path(".") : folder) + "”不存在。";
            break;
        }
        case WriteError::TargetIsDirectory:
            body = "已有同名的文件夹。";
            break;
        case WriteError::CannotCreate:
            body = withReason("无法在文件夹中创建文件", r) + "。";
            break;
        case WriteError::CannotWrite:
            body = withReason("写入文件失败", r) + "，原有文件保持不变。";
            break;
        case WriteError::CannotReplace:
            body = withReason("无法用新文件替换原有文件", r) + "，原有文件保持不变。";
            break;
    }
    // An empty path means the workbook was only being built in memory, so the message speaks of
    // generating rather than saving.
    const std::string prefix = r.path.empty() ? "无法生成工作簿：" : "无法保存“" + pathText(r.path) + "”：";
    return prefix + body;
}

// Only the last extension counts, in any letter case: "a.XLSX" matches, "a.xlsx.bak" does not. A
// file named just ".xlsx" has no extension by the std::filesystem rules and is therefore saved as
// .xls.
bool isXlsxPath(const fs::path& target) { return text::equalsIgnoringAsciiCase(target.extension().string(), ".xlsx"); }

// Passes 0 where rosterTemplateImage passes its fixed stream size.
std::optional<std::string> xlsBytes(const OutWorkbook& book, WriteResult& result) { return xlsImage(book, 0, result); }

WriteResult saveWorkbook(const OutWorkbook& book, const fs::path& target) {
    if (isXlsxPath(target)) {
        // Runs before replaceFile, so a workbook that breaks the limits is refused before any file
        // work starts.
        WriteResult checked = checkWorkbook(book, kXlsxMaxRows, kXlsxMaxColumns);
        if (!checked.ok()) {
            // checkWorkbook knows nothing of the target; without this, describe() would report a
            // failed build instead of a failed save.
            checked.path = target;
            return checked;
        }
        return replaceFile(target, [&](const fs::path& temp) { return writeXlsx(book, temp); });
    }
    WriteResult result;
    const std::optional<std::string> bytes = xlsBytes(book, result);
    if (!bytes) {
        // xlsBytes leaves the path empty, so it is filled in here for the message.
        result.path = target;
        return result;
    }
    return writeFileAtomically(target, *bytes);
}

}  // namespace quorvel::workbook
