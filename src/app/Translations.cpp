#include "app/Translations.h"

#include <QLibraryInfo>
#include <QString>

namespace quorvel::app {

QTranslator* installQtTranslations(QCoreApplication& application, const std::filesystem::path& programDirectory) {
    const QString beside = QString::fromStdU16String((programDirectory / "translations").u16string());
    auto* translator = new QTranslator(&application);
    for (const QString& folder : {beside, QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

}  // namespace quorvel::app
