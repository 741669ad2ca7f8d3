#pragma once
// The file list of Qt's own file dialog, read in Chinese. Qt's translations leave some of the list's
// texts in English (a folder's kind is "Folder": Qt 6 asks for it under a name the translations of
// Debian's Qt do not have; sizes in bytes) and the dates follow the system's format, cut short by a
// narrow column.

#include <QFileDialog>

namespace quorvel::qt {

// Shows a folder's kind as 文件夹, sizes as 0 字节 or 1.5 KB, the size column's title as 大小 and every
// date as 2026-09-01 08:30, in a column wide enough for it. A file's kind (PDF 文档) follows the
// default locale (app/Translations.h). For Qt's own dialog (QFileDialog::DontUseNativeDialog), before
// it is shown.
void showFileListInChinese(QFileDialog& dialog);

}  // namespace quorvel::qt
