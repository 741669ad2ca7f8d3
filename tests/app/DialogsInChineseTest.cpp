// Qt's own dialogs in Chinese whatever the system's language, the save dialog's chosen entry deciding
// the extension of a name typed without one, and the save dialog opening in the folder asked with each
// entry's proposed name and a file list in Chinese.
//
// With QUORVEL_SCREENSHOTS naming a folder, the save dialog is saved there as save-dialog.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/Translations.h"
#include "platform/qt/QtDesktop.h"
#include "text/Gb18030.h"

namespace quorvel::app {
namespace {

// Puts Qt's own dialogs on screen and checks their words, names and layout. `chooseFile` blocks in
// a modal loop, so each test that calls it first queues a zero-delay timer. The callback runs
// inside that loop, finds the dialog as the active modal widget, reads or fills it, then rejects
// or accepts it, which lets `chooseFile` return. What was seen is carried out in a local variable
// and checked afterwards. The `TranslatedDialogs` fixture supplies the Chinese texts, while the
// extension cases run without it because they read no captions.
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
    // The separator keeps a search from matching across two neighbouring texts. With the marker
    // gone "&Cancel" reads "Cancel", which the check for leftover English relies on.
    return texts.join('|').remove('&');
}

// Installs the translations for one test and takes them away after it, so other tests see Qt's
// texts as they were.
class TranslatedDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is one that should not exist, so a translator coming back means the texts were
        // found without its help.
        m_translator = installQtTranslations(*QCoreApplication::instance(), "/nonexistent");
        ASSERT_NE(m_translator, nullptr) << "qtbase_zh_CN.qm not found (Debian: qt6-translations-l10n)";
    }
    void TearDown() override {
        // A fatal failure in `SetUp` skips the test body but still runs `TearDown`, so the pointer
        // may be null here. The fixture owns the translator and takes it out of the application
        // before deleting it.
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
    // A native dialog would have no Qt child widgets for `textsOf` to collect. With Qt's own, the
    // captions can be read without showing the dialog.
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
            // `seen` stays empty unless a `QFileDialog` is the active modal widget, so the text
            // checks below also establish which dialog came up.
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

// `entry` counts the filter's label and pattern pairs from 0, as `filterIndex` does. `name`
// becomes the test's suffix, so it must be unique and keep to ASCII letters, digits and
// underscores.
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
            // The folder is new and empty, so no question about overwriting can interrupt the
            // accept.
            dialog->selectFile(folder.filePath(u(param.typed)));
            // `accept` is protected in `QFileDialog` but is a slot, so it is called by name
            // through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    ui::FileDialogRequest request;
    request.save = true;
    request.filter = text::gbk("EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx|每班一张工作表|*.xlsx|PDF文件|*.pdf");
    // The same default goes with each case, so it must give way to the chosen entry: 名单 with entry
    // 3 becomes 名单.pdf, not 名单.xls.
    request.defaultExtension = ".xls";
    const auto choice = desktop.chooseFile(request);
    ASSERT_TRUE(choice.has_value());
    // Entries 1 and 2 share the pattern *.xlsx and differ only in their labels, so the path alone
    // could not tell them apart.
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

void screenshot(QWidget& widget, const char* name) {
    const QByteArray folder = qgetenv("QUORVEL_SCREENSHOTS");
    if (!folder.isEmpty()) {
        widget.grab().save(QString::fromLocal8Bit(folder) + "/" + u(name));
    }
}

// What the save dialog showed, read while it was up.
struct SaveDialogSeen {
    QString folder;
    QString firstName;
    QString pdfName;
    QString folderKind;
    QString folderDate;
    QString fileSize;
    QString fileKind;
    QString sizeTitle;
    // Widths and positions are in pixels. They stay 0 when reading stops early, and the empty
    // texts are then what fails the test.
    int dateColumnWidth = 0;
    int dateTextWidth = 0;
    int dateColumnEnd = 0;  // where the date column ends in the list, which is `listWidth` wide
    int listWidth = 0;
};

// Looks the widgets up by the object names Qt gives them inside its dialog, and returns what it
// has so far if one is missing. The dialog is left open for the caller to close.
SaveDialogSeen readSaveDialog(QFileDialog& dialog) {
    SaveDialogSeen seen;
    seen.folder = dialog.directory().absolutePath();
    auto* nameEdit = dialog.findChild<QLineEdit*>(u("fileNameEdit"));
    auto* list = dialog.findChild<QTreeView*>(u("treeView"));
    if (nameEdit == nullptr || list == nullptr) {
        return seen;
    }
    // Read before the entry changes below, since that replaces the proposed name.
    seen.firstName = nameEdit->text();
    // As a click on the entry does: Qt changes the name's extension, then says which entry was chosen.
    const QString pdf = dialog.nameFilters().value(3);
    dialog.selectNameFilter(pdf);
    emit dialog.filterSelected(pdf);
    // Changing only the extension would give 全部学生分班名单_2026-09-01.pdf. Entry 3 proposes
    // 各班名单_2026-09-01.pdf, so the stem has to change too.
    seen.pdfName = nameEdit->text();
    const QAbstractItemModel& files = *list->model();
    // The model lists the folder in the background, so events must run until both the subfolder
    // and the old PDF appear.
    if (!QTest::qWaitFor([&] { return files.rowCount(list->rootIndex()) >= 2; }, 5000)) {
        return seen;  // the folder never listed: the kind and date stay empty and fail below
    }
    for (int row = 0; row < files.rowCount(list->rootIndex()); ++row) {
        // Rows are told apart by name, so the sort order does not matter. Columns 0 to 3 are name,
        // size, kind and date.
        if (files.index(row, 0, list->rootIndex()).data().toString() == u("班级")) {
            seen.folderKind = files.index(row, 2, list->rootIndex()).data().toString();
            seen.folderDate = files.index(row, 3, list->rootIndex()).data().toString();
        } else {
            seen.fileSize = files.index(row, 1, list->rootIndex()).data().toString();
            seen.fileKind = files.index(row, 2, list->rootIndex()).data().toString();
        }
    }
    seen.sizeTitle = files.headerData(1, Qt::Horizontal).toString();
    seen.dateColumnWidth = list->header()->sectionSize(3);
    seen.dateTextWidth = list->fontMetrics().horizontalAdvance(seen.folderDate);
    seen.dateColumnEnd = list->header()->sectionViewportPosition(3) + seen.dateColumnWidth;
    seen.listWidth = list->viewport()->width();
    screenshot(dialog, "save-dialog.png");
    return seen;
}

TEST_F(TranslatedDialogs, theSaveDialogOpensInTheRequestsFolderAndProposesEachEntrysNameInAChineseList) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the file list's kinds are the shell's, in the system's language";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(u("班级")));
    // It ends in .pdf so that it still shows once the PDF entry is chosen, and it is left empty so
    // that its size reads 0 字节.
    QFile old(folder.filePath(u("各班名单_2026-08-31.pdf")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    qt::QtDesktop desktop;
    ui::FileDialogRequest request;
    request.save = true;
    request.filter = text::gbk("EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx|每班一张工作表|*.xlsx|PDF文件|*.pdf");
    // One name for each filter entry, in the same order.
    request.entryFileNames = {text::gbk("全部学生分班名单_2026-09-01.xls"),
                              text::gbk("全部学生分班名单_2026-09-01.xlsx"), text::gbk("各班名单_2026-09-01.xlsx"),
                              text::gbk("各班名单_2026-09-01.pdf")};
    request.folder = folder.path().toStdU16String();
    SaveDialogSeen seen;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = readSaveDialog(*dialog);
            dialog->reject();
        }
    });
    // Holds the current default locale. The fixture undoes only the translator, so the locale is
    // put back by hand after the dialog closes.
    const QLocale before;
    useChineseLocale();  // as the program starts
    EXPECT_FALSE(desktop.chooseFile(request).has_value());
    QLocale::setDefault(before);
    EXPECT_EQ(seen.folder, QDir(folder.path()).absolutePath());
    EXPECT_EQ(seen.firstName, u("全部学生分班名单_2026-09-01.xls"));
    EXPECT_EQ(seen.pdfName, u("各班名单_2026-09-01.pdf"));
    EXPECT_EQ(seen.folderKind, u("文件夹"));
    EXPECT_TRUE(QRegularExpression(u("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$")).match(seen.folderDate).hasMatch())
        << seen.folderDate.toStdString();
    EXPECT_GE(seen.dateColumnWidth, seen.dateTextWidth) << "the date is cut";
    EXPECT_LE(seen.dateColumnEnd, seen.listWidth) << "the dates run off the list";
    EXPECT_EQ(seen.fileSize, u("0 字节"));
    EXPECT_TRUE(seen.fileKind.contains(u("文档"))) << seen.fileKind.toStdString();
    EXPECT_EQ(seen.sizeTitle, u("大小"));
}

}  // namespace
}  // namespace quorvel::app
