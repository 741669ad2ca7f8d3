// Qt's own dialogs in Chinese whatever the system's language, and the save dialog's chosen entry
// deciding the extension of a name typed without one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/Translations.h"
#include "platform/qt/QtDesktop.h"
#include "text/Gb18030.h"

namespace quorvel::app {
namespace {

QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

// Every button and label text of a dialog, joined, with the mnemonic markers taken out.
QString textsOf(const QWidget& dialog) {
    QStringList texts;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts.join('|').remove('&');
}

// Installs the translations for one test and takes them away after it, so other tests see Qt's
// texts as they were.
class TranslatedDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        m_translator = installQtTranslations(*QCoreApplication::instance(), "/nonexistent");
        ASSERT_NE(m_translator, nullptr) << "qtbase_zh_CN.qm not found (Debian: qt6-translations-l10n)";
    }
    void TearDown() override {
        if (m_translator != nullptr) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
    }

private:
    QTranslator* m_translator = nullptr;
};

TEST_F(TranslatedDialogs, fileDialogsAndStandardButtonsReadInChinese) {
    QFileDialog open;
    open.setOption(QFileDialog::DontUseNativeDialog, true);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    const QString openTexts = textsOf(open);
    EXPECT_TRUE(openTexts.contains(u("打开"))) << openTexts.toStdString();
    EXPECT_TRUE(openTexts.contains(u("取消"))) << openTexts.toStdString();
    EXPECT_FALSE(openTexts.contains(u("Cancel"))) << openTexts.toStdString();

    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog, true);
    save.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_TRUE(textsOf(save).contains(u("保存"))) << textsOf(save).toStdString();

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().remove('&'), u("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), u("取消"));
}

TEST_F(TranslatedDialogs, theProgramsOpenDialogIsQtsOwnAndReadsInChinese) {
    qt::QtDesktop desktop;
    QString seen;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = textsOf(*dialog);
            dialog->reject();
        }
    });
    ui::FileDialogRequest request;
    request.filter = text::gbk("EXCEL文件|*.xls;*.xlsx");
    EXPECT_FALSE(desktop.chooseFile(request).has_value());
    EXPECT_TRUE(seen.contains(u("打开"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(u("取消"))) << seen.toStdString();
}

struct EntryCase {
    const char* name;
    int entry;
    const char* typed;
    const char* saved;
};

class SaveDialogEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SaveDialogEntry, aNameWithoutExtensionTakesTheChosenEntrys) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qt::QtDesktop desktop;
    const EntryCase& param = GetParam();
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->selectNameFilter(dialog->nameFilters().value(param.entry));
            dialog->selectFile(folder.filePath(u(param.typed)));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    ui::FileDialogRequest request;
    request.save = true;
    request.filter = text::gbk("EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx|每班一张工作表|*.xlsx|PDF文件|*.pdf");
    request.defaultExtension = ".xls";
    const auto choice = desktop.chooseFile(request);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->filterIndex, param.entry);
    EXPECT_EQ(QString::fromStdU16String(choice->path.u16string()), folder.filePath(u(param.saved)));
}

INSTANTIATE_TEST_SUITE_P(Entries, SaveDialogEntry,
                         ::testing::Values(EntryCase{"xls", 0, "名单", "名单.xls"},
                                           EntryCase{"xlsx", 1, "名单", "名单.xlsx"},
                                           EntryCase{"perClass", 2, "名单", "名单.xlsx"},
                                           EntryCase{"pdf", 3, "名单", "名单.pdf"},
                                           EntryCase{"typedExtensionKept", 3, "名单.txt", "名单.txt"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quorvel::app
