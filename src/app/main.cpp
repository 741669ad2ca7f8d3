#include <QApplication>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "core/RulesFile.h"
#include "tables/DataFiles.h"

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    quorvel::app::Application application(quorvel::tables::programDirectory(argc > 0 ? argv[0] : nullptr),
                                          quorvel::core::defaultRulesFile());
    application.window().show();
    return QApplication::exec();
}
