#pragma once
// Qt's own texts in Chinese: the file, print and message dialogs say 打开, 保存, 取消 and so on whatever
// the system's language, as the rest of the program does.

#include <QCoreApplication>
#include <QTranslator>
#include <filesystem>

namespace quorvel::app {

// Loads qtbase_zh_CN.qm from translations/ beside the program (where a Windows installation ships it)
// or else from Qt's translations folder, and installs it. The translator belongs to `application`;
// nullptr when no file was found (Qt's English texts stay).
QTranslator* installQtTranslations(QCoreApplication& application, const std::filesystem::path& programDirectory);

// Makes Chinese (China) the locale of every text Qt words by locale rather than by translation, such
// as the kinds of files in the file dialogs (Excel 电子表格 rather than Excel spreadsheet).
void useChineseLocale();

}  // namespace quorvel::app
