/*
 * Puts Qt's own wording into Chinese by two independent means, a translator looked for in two
 * folders in turn and the default locale.
 */
#include "app/Translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QString>

namespace quorvel::app {

QTranslator* installQtTranslations(QCoreApplication& application, const std::filesystem::path& programDirectory) {
    const QString beside = QString::fromStdU16String((programDirectory / "translations").u16string());
    auto* translator = new QTranslator(&application);
    for (const QString& folder : {beside, QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        // A file that loads but cannot be installed also sends the search on to the next folder.
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

void useChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

}  // namespace quorvel::app
