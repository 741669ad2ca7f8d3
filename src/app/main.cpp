#include <QApplication>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Translations.h"
#include "platform/ini/Profile.h"
#include "tables/DataFiles.h"

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    const auto programDirectory = quorvel::tables::programDirectory(argc > 0 ? argv[0] : nullptr);
    quorvel::app::installQtTranslations(qtApplication, programDirectory);
    quorvel::app::Application application(programDirectory, quorvel::ini::nativeProfilePath("d:\\se\\h.ini"));
    application.window().show();
    return QApplication::exec();
}
