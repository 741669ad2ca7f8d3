// The import window on the offscreen platform: its controls with their parents, places and texts,
// the state after its created handler, and the widgets and the window model following each other.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <fstream>
#include <functional>

#include "app/ColumnChoiceDialog.h"
#include "app/ImportDialog.h"
#include "core/Paths.h"
#include "import/ImportWindow.h"
#include "platform/qt/QtText.h"
#include "text/Gb18030.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

using testing::TestSession;

// Expects UTF-8 bytes. A null pointer would give a null QString, which findChild takes as
// "whatever name", so tests check optional texts for nullptr before they come here.
QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

// A new enumerator needs its own case in isKind, since a value without one ends in the false at
// its end.
enum class Kind { GroupBox, LineEdit, PushButton, ProgressBar, Label, CheckList };

// One row of the expected layout. The tests look the control up by name, so a name has to be
// unique within the dialog.
struct DesignedControl {
    const char* name;
    Kind kind;
    const char* parent;  // the window's own name, or a group box
    QRect geometry;      // in the parent's client area
    const char* text;    // caption or text; nullptr for lists and the progress bar
};

// Serves twice: as the dialog's object name and as the parent entry of the controls that lie
// directly in the window.
constexpr const char* kWindow = "导入学生名册";

// The table is built on the first call and handed out by reference, so the loops over it copy
// nothing.
const std::vector<DesignedControl>& design() {
    static const std::vector<DesignedControl> controls = {
        {"编辑框2", Kind::LineEdit, kWindow, {264, 0, 56, 18}, nullptr},
        {"分组框1", Kind::GroupBox, kWindow, {8, 8, 472, 40}, "选择Execl数据：(请按模板项目填写)"},
        {"编辑框1", Kind::LineEdit, "分组框1", {5, 15, 395, 18}, ""},
        {"选择1", Kind::PushButton, "分组框1", {408, 13, 56, 21}, "选择"},
        {"分组框3", Kind::GroupBox, kWindow, {8, 54, 472, 34}, ""},
        {"进度条1", Kind::ProgressBar, "分组框3", {5, 12, 459, 14}, nullptr},
        {"开始", Kind::PushButton, kWindow, {104, 107, 90, 30}, "开始导入"},
        {"退出", Kind::PushButton, kWindow, {259, 107, 90, 30}, "退出"},
        {"透明标签1", Kind::Label, kWindow, {306, 148, 136, 16}, "数据库字段名称:"},
        {"分组框2", Kind::GroupBox, kWindow, {8, 151, 472, 162}, "选择要导入的列(注意要与右边的字段名相同) "},
        {"选择列表框1", Kind::CheckList, "分组框2", {4, 16, 188, 141}, nullptr},
        {"分组框4", Kind::GroupBox, "分组框2", {196, 14, 72, 146}, ""},
        {"全选", Kind::PushButton, "分组框2", {205, 39, 55, 21}, "全选"},
        {"取消", Kind::PushButton, "分组框2", {205, 74, 55, 21}, "取消"},
        {"反选", Kind::PushButton, kWindow, {213, 260, 55, 21}, "反选"},
        {"选择列表框2", Kind::CheckList, kWindow, {280, 166, 195, 141}, nullptr},
    };
    return controls;
}

// qobject_cast also accepts derived classes, so a control may be a specialised subclass and still
// pass. A null widget yields false for each kind.
bool isKind(QWidget* widget, Kind kind) {
    switch (kind) {
        case Kind::GroupBox:
            return qobject_cast<QGroupBox*>(widget) != nullptr;
        case Kind::LineEdit:
            return qobject_cast<QLineEdit*>(widget) != nullptr;
        case Kind::PushButton:
            return qobject_cast<QPushButton*>(widget) != nullptr;
        case Kind::ProgressBar:
            return qobject_cast<QProgressBar*>(widget) != nullptr;
        case Kind::Label:
            return qobject_cast<QLabel*>(widget) != nullptr;
        case Kind::CheckList:
            return qobject_cast<QListWidget*>(widget) != nullptr;
    }
    // Reached just for a value outside the enumerators; it also gives the function a result on
    // that path.
    return false;
}

// Tries the four classes that carry a caption or text in turn. A list or a progress bar matches
// none of them and gives an empty string, which is why their rows in the table hold nullptr
// instead of a text.
QString textOf(QWidget* widget) {
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return {};
}

// An import window over a fresh session, as the import command opens it.
struct OpenDialog {
    // The order of the three members matters: the model is built from the session's context and
    // the dialog from the model. Destruction runs the other way round, so the dialog goes before
    // the model it was given and the model before the session.
    TestSession session;
    import::ImportWindow model{session.context};
    // Building the dialog does not run the created handler; a test that wants the state after it
    // calls create().
    ImportDialog dialog{model};

    // The handler changes the model first and refresh() then brings the widgets up to date. Tests
    // of the bare design leave this call out.
    void create() {
        model.created();
        dialog.refresh();
    }
    // Searches the whole tree below the dialog, so a button inside a group box is found by its
    // name alone. The result is null when the name is unknown or the control is not a Widget.
    template <typename Widget = QWidget>
    Widget* control(const char* name) {
        return dialog.findChild<Widget*>(u(name));
    }
    // One state per row, in row order, so that a whole list can be compared with a vector at once.
    // The column list has to exist.
    std::vector<Qt::CheckState> checks() {
        std::vector<Qt::CheckState> out;
        auto* list = control<QListWidget>("选择列表框1");
        for (int i = 0; i < list->count(); ++i) {
            out.push_back(list->item(i)->checkState());
        }
        return out;
    }
};

// Runs without create(), so it sees the design before the handler hides or fills anything.
TEST(ImportDialog, everyControlHasItsParentPlaceKindAndText) {
    OpenDialog open;
    ImportDialog& dialog = open.dialog;
    EXPECT_EQ(dialog.objectName(), u(kWindow));
    EXPECT_EQ(dialog.windowTitle(), u("导入学生名册"));
    EXPECT_TRUE(dialog.isModal());
    // Equal minimum and maximum sizes are how Qt keeps a window from being resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed border";
    EXPECT_EQ(dialog.pos(), QPoint(50, 50));

    for (const auto& designed : design()) {
        SCOPED_TRACE(designed.name);
        QWidget* widget = open.control(designed.name);
        // An assertion that ends the test, because the lines below dereference the widget.
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(isKind(widget, designed.kind)) << widget->metaObject()->className();
        ASSERT_NE(widget->parentWidget(), nullptr);
        // Comparing the parent's name matters for the next check as well: geometry() is relative
        // to the parent, so the same numbers under another parent would be another place.
        EXPECT_EQ(widget->parentWidget()->objectName(), u(designed.parent));
        EXPECT_EQ(widget->geometry(), designed.geometry);
        // nullptr means "not compared", which also holds for 编辑框2, whereas an empty string demands
        // that the text is empty.
        if (designed.text != nullptr) {
            EXPECT_EQ(textOf(widget), u(designed.text));
        }
    }
}

TEST(ImportDialog, theWindowEndsJustBelowItsButtonsWithTheListsBelowTheEdge) {
    OpenDialog open;
    // height() leaves out the window frame, so it can be compared with positions in the client
    // area.
    const int bottom = open.dialog.height();
    const QRect start = open.control("开始")->geometry();
    // QRect::bottom() is the last row inside the rectangle, hence the 1. The button starts at 107
    // and is 30 high, so its last row is 136 and the window must be at least 137 high.
    EXPECT_GE(bottom, start.bottom() + 1) << "the buttons show";
    // 151 is the top of 分组框2; together with the check above the height lies between 137 and 150.
    EXPECT_LT(bottom, 151) << "the client area ends above the column group";
    for (const char* below : {"分组框2", "反选", "选择列表框2"}) {
        QWidget* widget = open.control(below);
        // The lower edge in window coordinates: 151 + 162 = 313 for the group, 260 + 21 = 281 for
        // 反选 and 166 + 141 = 307 for the field list, all beyond the window's height.
        EXPECT_GT(widget->mapTo(&open.dialog, QPoint(0, widget->height())).y(), bottom) << below;
    }
    // The three selection buttons stand one above the other at the window's x 213.
    const std::vector<std::pair<const char*, int>> buttons = {{"全选", 190}, {"取消", 225}, {"反选", 260}};
    // 全选 and 取消 lie in 分组框2 at (8, 151), so their tops are 151 + 39 = 190 and 151 + 74 = 225, and
    // their left edge is 8 + 205 = 213. 反选 is a child of the window and has 213 and 260 as its own
    // position.
    for (const auto& [name, top] : buttons) {
        QWidget* widget = open.control(name);
        EXPECT_EQ(widget->mapTo(&open.dialog, QPoint(0, 0)), QPoint(213, top)) << name;
    }
}

TEST(ImportDialog, theProgressBarIsHiddenOnceCreatedAndTheFieldListHoldsTheRosterFields) {
    OpenDialog open;
    auto* progress = open.control<QProgressBar>("进度条1");
    // isHidden() tells whether the widget itself was hidden. isVisible() would be no use here,
    // since it is false for every child of a dialog that has not been shown.
    EXPECT_FALSE(progress->isHidden()) << "visible in the design";
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->value(), 0);

    open.create();
    EXPECT_TRUE(progress->isHidden());
    EXPECT_TRUE(open.control("编辑框2")->isHidden());
    // The hidden box carries the path of the roster table, converted to UTF-8 before it becomes a
    // QString.
    EXPECT_EQ(open.control<QLineEdit>("编辑框2")->text(),
              QString::fromStdString(core::utf8FromPath(open.session.context.paths.roster())));
    auto* fields = open.control<QListWidget>("选择列表框2");
    QStringList names;
    for (int i = 0; i < fields->count(); ++i) {
        names << fields->item(i)->text();
    }
    // The order counts as well as the names, because the two lists are compared element by
    // element.
    EXPECT_EQ(names,
              QStringList({u("学号"), u("姓名"), u("性别"), u("指标分数一"), u("指标分数二"), u("总分"), u("班级")}));
    // No workbook has been chosen yet, so there are no columns to offer.
    EXPECT_EQ(open.control<QListWidget>("选择列表框1")->count(), 0);

    // Selecting a field tries it as a table path: the same names come back, nothing selected.
    fields->setCurrentRow(0);
    // Still 7: the names were replaced, not added a second time, which would give 14.
    EXPECT_EQ(fields->count(), 7);
    EXPECT_EQ(fields->currentRow(), -1);
    // The attempt leaves the roster table as the store's current one.
    EXPECT_TRUE(open.session.store.isCurrent(open.session.context.paths.roster()));
}

TEST(ImportDialog, theColumnListAndTheModelFollowEachOther) {
    OpenDialog open;
    open.create();
    const auto roster = open.session.dir.path() / "roster.xls";
    const std::string image = workbook::rosterTemplateImage();
    // Binary mode keeps the image's bytes unchanged on Windows too. The stream is a temporary, so
    // the file is closed at the end of this statement, before the click has it read.
    std::ofstream(roster, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    // The answer the file question will get; it has to be in place before the button is clicked.
    open.session.desktop.fileAnswers = {roster};
    open.control<QPushButton>("选择1")->click();

    auto* columns = open.control<QListWidget>("选择列表框1");
    // The count is asserted first because the loop dereferences the items by index.
    ASSERT_EQ(columns->count(), 6);
    for (int i = 0; i < 6; ++i) {
        // The user role holds the column number counted from 1, so row 0 carries 1 and row 5
        // carries 6.
        EXPECT_EQ(columns->item(i)->data(Qt::UserRole).toInt(), i + 1);
    }
    EXPECT_EQ(columns->item(3)->text(), u("指标分数一"));
    // Parentheses, not braces: six copies of the one state. All columns start out checked.
    EXPECT_EQ(open.checks(), std::vector<Qt::CheckState>(6, Qt::Checked));
    EXPECT_EQ(open.control<QLineEdit>("编辑框1")->text(), QString::fromStdString(core::utf8FromPath(roster)));

    // A check mark set by hand reaches the model; the buttons' changes reach the widgets.
    columns->item(1)->setCheckState(Qt::Unchecked);
    // columnList counts from 0 like the rows, so the second row is element 1.
    EXPECT_FALSE(open.model.columnList[1].checked);
    // Row 1 was the one unchecked row, so after the inversion it is the one checked row.
    open.control<QPushButton>("反选")->click();
    EXPECT_EQ(open.checks(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Unchecked,
                                                          Qt::Unchecked, Qt::Unchecked}));
    // Starts from a mixed list, so both checked and unchecked rows pass through the button.
    open.control<QPushButton>("全选")->click();
    EXPECT_EQ(open.checks(), std::vector<Qt::CheckState>(6, Qt::Checked));
    open.control<QPushButton>("取消")->click();
    EXPECT_EQ(open.checks(), std::vector<Qt::CheckState>(6, Qt::Unchecked));

    // A path typed by hand is the model's path.
    auto* path = open.control<QLineEdit>("编辑框1");
    path->setText(u("/nowhere/名册.xls"));
    // QLineEdit emits textEdited for edits by the user and not for setText, so the signal is sent
    // by hand to stand for typing.
    emit path->textEdited(path->text());
    // The file need not exist; the text alone is passed on.
    EXPECT_EQ(testing::utf8(open.model.workbookPathBox.text()), "/nowhere/名册.xls");
}

// Guards against writing the model's text back into the box on each key. setText moves the caret
// to the end, so the second key would then give "/data/ra.xlso".
TEST(ImportDialog, typingInTheMiddleOfThePathKeepsTheCaretWhereTheUserTypes) {
    OpenDialog open;
    open.create();
    open.dialog.show();
    auto* path = open.control<QLineEdit>("编辑框1");
    path->setFocus();
    // The text comes before the caret position, since setText puts the caret at the end.
    path->setText(u("/data/a.xls"));
    path->setCursorPosition(6);  // after "/data/"
    for (const char* key : {"r", "o"}) {
        // The box inserts the text the event carries, so the key code can stay unknown.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u(key));
        // sendEvent delivers at once, so the event may live on the stack and the second key meets
        // the result of the first.
        QApplication::sendEvent(path, &press);
    }
    EXPECT_EQ(path->text(), u("/data/roa.xls"));
    // The caret starts at 6 and moves one place for each letter: 7 after "r", 8 after "o".
    EXPECT_EQ(path->cursorPosition(), 8);
    EXPECT_EQ(testing::utf8(open.model.workbookPathBox.text()), "/data/roa.xls");
}

TEST(ImportDialog, theExitButtonAndClosingTheWindowEndItWithoutImporting) {
    for (const bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "close" : "exit button");
        // A fresh window for each way out, because the first pass leaves its model destroyed.
        OpenDialog open;
        open.create();
        open.dialog.show();
        if (viaClose) {
            open.dialog.close();
        } else {
            open.control<QPushButton>("退出")->click();
        }
        // Both ways must reach the model, not just take the dialog off the screen.
        EXPECT_TRUE(open.model.destroyed);
        EXPECT_FALSE(open.dialog.isVisible());
        // Ending the window is no import: the outcome stays at its value for "not run" and the
        // roster table stays current.
        EXPECT_EQ(open.model.outcome(), import::ImportWindow::Outcome::NotRun);
        EXPECT_TRUE(open.session.store.isCurrent(open.session.context.paths.roster()));
    }
}

TEST(ImportDialog, theFieldListShowsCheckBoxesAndTheProgressBarSegments) {
    OpenDialog open;
    open.create();
    auto* fields = open.control<QListWidget>("选择列表框2");
    ASSERT_EQ(fields->count(), 7);
    for (int i = 0; i < fields->count(); ++i) {
        // The flag gives the item its check box; the state below has to be set too for the box to
        // be drawn.
        EXPECT_TRUE(fields->item(i)->flags() & Qt::ItemIsUserCheckable) << i;
        EXPECT_EQ(fields->item(i)->checkState(), Qt::Unchecked) << i;
    }
    // A check set by hand survives the window's next change of state.
    fields->item(2)->setCheckState(Qt::Checked);
    // No workbook is loaded, so there is no column to check. The call is here for the change of
    // state, which must not rebuild the field list's marks.
    open.model.selectAll();
    EXPECT_EQ(fields->item(2)->checkState(), Qt::Checked);

    // Segmented: the bar's chunks have a width and a gap between them.
    const QString style = open.control<QProgressBar>("进度条1")->styleSheet();
    // Looks for the parts of the style by name and leaves their values open.
    EXPECT_TRUE(style.contains(u("::chunk"))) << style.toStdString();
    EXPECT_TRUE(style.contains(u("width:"))) << style.toStdString();
    EXPECT_TRUE(style.contains(u("margin:"))) << style.toStdString();
}

// Chooses `roster` through the window's button; `onDialog` runs on the column dialog if one opens.
// Returns whether one opened.
bool chooseAndAnswer(OpenDialog& open, const std::filesystem::path& roster,
                     const std::function<void(ColumnChoiceDialog*)>& onDialog) {
    bool opened = false;
    // Queued before the click, because the click does not return while a column dialog is open.
    // The dialog's own event loop then fires the timer and the answer is given from inside it.
    QTimer::singleShot(0, [&] {
        // With the import window shown, the active modal widget can be that window itself; the
        // cast then gives null and nothing is answered.
        if (auto* dialog = qobject_cast<ColumnChoiceDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            // The callback must end the dialog with accept() or reject(), or the click below would
            // not come back.
            onDialog(dialog);
        }
    });
    open.session.desktop.fileAnswers = {roster};
    open.control<QPushButton>("选择1")->click();
    // The timer's function refers to `opened` and `onDialog`, so it has to run before this
    // function returns.
    QApplication::processEvents();  // a timer that found no dialog still fires
    return opened;
}

std::filesystem::path writeRoster(const std::filesystem::path& path, const std::vector<const char*>& titles) {
    // Both rows exist from the start, empty, so the loop can append to rows[0] for titles and
    // rows[1] for values.
    workbook::OutSheet sheet{"Sheet1", {{}, {}}};
    for (const char* title : titles) {
        sheet.rows[0].push_back(workbook::OutCell::ofText(title));
        // Every column gets the number 1 below its title, so the sheet has one data row.
        sheet.rows[1].push_back(workbook::OutCell::ofNumber(1));
    }
    workbook::OutWorkbook book;
    book.sheets = {sheet};
    // EXPECT and not ASSERT, since a function that returns a value cannot use the latter. The file
    // is on disk when the path is returned.
    EXPECT_TRUE(workbook::saveWorkbook(book, path).ok());
    return path;
}

TEST(ImportDialog, subjectTitlesOpenTheColumnDialogAndItsChoiceReachesTheModel) {
    OpenDialog open;
    open.create();
    open.dialog.show();
    const auto roster =
        writeRoster(open.session.dir.path() / "subjects.xlsx", {"学号", "姓名", "性别", "语文", "数学"});
    // The callback runs while the dialog is open, so it sees the boxes as the user would and makes
    // the choices there.
    const bool opened = chooseAndAnswer(open, roster, [](ColumnChoiceDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), u("选择对应列"));
        auto* first = dialog->findChild<QComboBox*>(u("指标分数一"));
        auto* second = dialog->findChild<QComboBox*>(u("指标分数二"));
        auto* total = dialog->findChild<QComboBox*>(u("总分"));
        ASSERT_TRUE(first && second && total);
        EXPECT_EQ(dialog->findChild<QComboBox*>(u("学号")), nullptr) << "only the fields without a column";
        // Entry 0 imports nothing and the titles follow, so column n, counted from 0, is entry n +
        // 1: 语文 is column 3 and entry 4.
        ASSERT_EQ(first->count(), 6);  // （不导入） and the five titles
        EXPECT_EQ(first->itemText(4), u("语文"));
        // One entry more than the score boxes: the sum, at index 6 behind the five titles.
        ASSERT_EQ(total->count(), 7);
        EXPECT_EQ(total->itemText(6), u("两项分数之和"));
        // The enabled state belongs to the single entry, and the combo box's item model is where
        // it can be read.
        auto* totalItems = qobject_cast<QStandardItemModel*>(total->model());
        EXPECT_FALSE(totalItems->item(6)->isEnabled()) << "no scores chosen yet";
        first->setCurrentIndex(4);
        EXPECT_FALSE(totalItems->item(6)->isEnabled()) << "one score chosen";
        second->setCurrentIndex(5);
        EXPECT_TRUE(totalItems->item(6)->isEnabled());
        total->setCurrentIndex(6);
        second->setCurrentIndex(0);  // taking a score back takes the sum back too
        EXPECT_EQ(total->currentIndex(), 0);
        // The total went back to entry 0 with the step above, so the score and the sum are both
        // chosen again before accepting.
        second->setCurrentIndex(5);
        total->setCurrentIndex(6);
        dialog->accept();
    });
    EXPECT_TRUE(opened);
    // The mapping counts columns from 0: entry 4 became column 3, and entry 5 column 4 below.
    EXPECT_EQ(open.model.columnMapping.sources[import::kFirstScoreField], import::FieldSource::fromColumn(3));
    EXPECT_EQ(open.model.columnMapping.sources[import::kSecondScoreField], import::FieldSource::fromColumn(4));
    EXPECT_EQ(open.model.columnMapping.sources[import::kTotalField], import::FieldSource::sumOfScores());
}

TEST(ImportDialog, theTemplateNeverOpensTheColumnDialogAndCancellingMapsNothing) {
    OpenDialog open;
    open.create();
    open.dialog.show();
    const auto roster = open.session.dir.path() / "template.xls";
    const std::string image = workbook::rosterTemplateImage();
    std::ofstream(roster, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    // No dialog is expected; the reject is there so that one opened by mistake would end and show
    // up as a failed check instead of holding up the test.
    EXPECT_FALSE(chooseAndAnswer(open, roster, [](ColumnChoiceDialog* dialog) { dialog->reject(); }));

    const auto subjects =
        writeRoster(open.session.dir.path() / "subjects.xlsx", {"学号", "姓名", "性别", "语文", "数学", "总分"});
    EXPECT_TRUE(chooseAndAnswer(open, subjects, [](ColumnChoiceDialog* dialog) {
        // A choice is made before the reject, so the empty mapping below shows that it was dropped
        // and not merely that nothing was chosen.
        dialog->findChild<QComboBox*>(u("指标分数一"))->setCurrentIndex(4);
        dialog->reject();
    }));
    EXPECT_TRUE(open.model.columnMapping.empty());
}

TEST(ImportDialog, aColumnBeyondTheSixFieldsShowsItsKindAndADoubleClickSwitchesIt) {
    OpenDialog open;
    open.create();
    const auto roster = writeRoster(open.session.dir.path() / "extras.xlsx",
                                    {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "体育"});
    open.session.desktop.fileAnswers = {roster};
    // Clicked directly, without chooseAndAnswer: all six fields have a title of their own, so no
    // column dialog has to be answered.
    open.control<QPushButton>("选择1")->click();

    auto* columns = open.control<QListWidget>("选择列表框1");
    ASSERT_EQ(columns->count(), 7);
    EXPECT_EQ(columns->item(0)->text(), u("学号")) << "a field's column shows its title alone";
    // The kind is added for display; a column beyond the fields starts as a subject.
    EXPECT_EQ(columns->item(6)->text(), u("体育（学科）"));
    EXPECT_EQ(open.model.columnList[6].text, text::gbk("体育")) << "the title itself is unchanged";

    // The signal is emitted by hand, so the test needs no mouse position over the row.
    emit columns->itemDoubleClicked(columns->item(6));
    EXPECT_EQ(open.model.columnList[6].kind, import::ExtraKind::Category);
    EXPECT_EQ(columns->item(6)->text(), u("体育（类别）"));
    EXPECT_EQ(columns->item(6)->checkState(), Qt::Checked) << "the check stays";
    // A second switch leads back to the first kind, so the two alternate.
    emit columns->itemDoubleClicked(columns->item(6));
    EXPECT_EQ(open.model.columnList[6].kind, import::ExtraKind::Subject);

    emit columns->itemDoubleClicked(columns->item(3));
    EXPECT_EQ(columns->item(3)->text(), u("指标分数一")) << "a field's column has no kind to switch";
}

// The column list comes into sight when it has something to say: a column kept beyond the six fields
// (its kind, the double click) or a field without a title of its own. The template keeps the designed
// window, and a workbook that cannot be read shrinks a grown one back.
TEST(ImportDialog, theWindowGrowsToShowTheColumnListOnlyWhenTheWorkbookNeedsIt) {
    OpenDialog open;
    open.create();
    open.dialog.show();
    // The size to return to, taken before a workbook is chosen.
    const QSize designed = open.dialog.size();
    const auto template_ = open.session.dir.path() / "template.xls";
    const std::string image = workbook::rosterTemplateImage();
    std::ofstream(template_, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    const auto extras = writeRoster(open.session.dir.path() / "extras.xlsx",
                                    {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "体育"});
    const auto unnamed =
        writeRoster(open.session.dir.path() / "subjects.xlsx", {"学号", "姓名", "性别", "语文", "数学", "总分"});
    // This path is not written, so choosing it makes the reading fail.
    const auto nothing = open.session.dir.path() / "missing.xlsx";

    struct Case {
        const char* name;
        std::filesystem::path workbook;
        bool grown;
    };
    // The order is part of the test: the missing file follows the extra column, so the window has
    // to shrink from its grown size, and the last case makes it grow again.
    for (const Case& c : {Case{"template", template_, false}, Case{"extra column", extras, true},
                          Case{"missing", nothing, false}, Case{"fields without a title", unnamed, true}}) {
        SCOPED_TRACE(c.name);
        open.session.desktop.fileAnswers = {c.workbook};
        // The last workbook opens the column dialog, and its fields stay without a column after
        // the reject, so the window must grow nevertheless.
        chooseAndAnswer(open, c.workbook, [](ColumnChoiceDialog* dialog) { dialog->reject(); });
        QApplication::processEvents();
        if (!c.grown) {
            EXPECT_EQ(open.dialog.size(), designed);
            continue;
        }
        for (const char* shown : {"分组框2", "反选", "选择列表框2", "选择列表框1"}) {
            QWidget* widget = open.control(shown);
            // The opposite of the designed window: the lower edge of each control now lies within
            // the dialog's height.
            EXPECT_LE(widget->mapTo(&open.dialog, QPoint(0, widget->height())).y(), open.dialog.height()) << shown;
        }
        // The growth is in height alone.
        EXPECT_EQ(open.dialog.width(), designed.width());
        EXPECT_EQ(open.dialog.minimumSize(), open.dialog.maximumSize()) << "still of a fixed size";
        // Pictures are saved only when the variable names a folder; unset and empty are treated
        // alike. The case "extra column" becomes import-window-extra-column.png.
        if (const QByteArray folder = qgetenv("QUORVEL_SCREENSHOTS"); !folder.isEmpty()) {
            open.dialog.grab().save(QString::fromLocal8Bit(folder) + "/import-window-" +
                                    QString::fromUtf8(c.name).replace(' ', '-') + ".png");
        }
    }
}

TEST(ImportDialog, theBackgroundIsA1250By780PictureOf24Bits) {
    // Needs no dialog: the picture comes from a free function.
    const QImage background = importBackground();
    EXPECT_EQ(background.size(), QSize(1250, 780));
    EXPECT_EQ(background.depth(), 24);
    EXPECT_FALSE(background.hasAlphaChannel());
}

}  // namespace
}  // namespace quorvel::app
