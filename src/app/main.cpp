/*
 * Starts the windowed program: heap, Qt, language and data folder are prepared in that order, then
 * the main window runs until the event loop ends.
 */
#include <QApplication>
#include <QMessageBox>
#include <string>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Translations.h"
#include "core/DataFolder.h"
#include "platform/memory/LargeHeap.h"
#include "rules/RulesFile.h"
#include "tables/DataFiles.h"

int main(int argc, char* argv[]) {
    quorvel::memory::prepareLargeHeap();
    QApplication qtApplication(argc, argv);
    const auto programDirectory = quorvel::tables::programDirectory(argc > 0 ? argv[0] : nullptr);
    // Done before the data folder is checked, so that the failure box below already has Chinese
    // buttons.
    quorvel::app::installQtTranslations(qtApplication, programDirectory);
    quorvel::app::useChineseLocale();
    const quorvel::core::DataFolderChoice data = quorvel::core::chooseDataFolder(programDirectory, std::nullopt);
    // An empty folder means none could be chosen; otherwise an empty text from the creation means
    // success.
    const std::string failure = data.folder.empty() ? data.error : quorvel::core::createDataFolder(data.folder);
    if (!failure.empty()) {
        // Without a folder for the tables no command could work; say so rather than open an empty shell.
        QMessageBox::critical(nullptr, QString::fromUtf8("信息："), QString::fromUtf8(failure));
        return 1;
    }
    // Declared after qtApplication and so destroyed before it, as Qt requires of widgets.
    quorvel::app::Application application(data.folder, quorvel::rules::defaultRulesFile());
    application.window().show();
    return QApplication::exec();
}
