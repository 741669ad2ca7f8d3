// The program on the offscreen platform: the data files written at start-up, the main window's
// controls with their designed places, kinds, texts and visibility, the widgets following the window
// state, the proportional layout on resize, column-title sorting and the refusal of nested commands.

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>
#include <fstream>
#include <functional>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "core/Paths.h"
#include "platform/qt/PictureButton.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ReportListView.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace quorvel::app {
namespace {

using testing::TempDir;
using testing::utf8;

QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

// Looks among the window's direct children only, so finding a control also shows that it lies in
// no other container. The result is null for an unknown name or another class.
template <typename Widget = QWidget>
Widget* control(QWidget& window, const char* name) {
    return window.findChild<Widget*>(u(name), Qt::FindDirectChildrenOnly);
}

// A program started in a fresh folder, its override file in that folder too.
struct Program {
    // Declared before the application, which takes its paths from it. In the reverse order of
    // destruction the application is gone before the folder object is.
    TempDir dir;
    Application application{dir.path(), dir.path() / "h.ini"};
    MainWindow& window() { return application.window(); }
};

#ifdef __linux__
// What happens to the files of one folder, in order, while it is watched.
class FolderWatch {
public:
    // Non-blocking, so that names() can empty the queue and stop instead of waiting for an event.
    // The descriptor is -1 when the watch could not be set up.
    FolderWatch(const std::filesystem::path& dir, std::uint32_t events) : m_fd(inotify_init1(IN_NONBLOCK)) {
        if (m_fd >= 0) {
            // Events are collected by the kernel from here on, so the object has to be created
            // before the action it observes.
            inotify_add_watch(m_fd, dir.c_str(), events);
        }
    }
    // Closing the descriptor also removes the watch that belongs to it.
    ~FolderWatch() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool works() const { return m_fd >= 0; }
    // The names of the files that events were reported for, in order (UTF-8).
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // The buffer is read as inotify_event records below, so it needs their alignment; plain
        // char would not guarantee it.
        alignas(inotify_event) char buffer[8192];
        // Reads until the queue is empty, when the call returns -1. The events are consumed by
        // this, so a second call reports just what came later.
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            // One read can deliver several records of different lengths, back to back.
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // An event about the folder itself carries no name and has length 0. It is left
                // out, so opening the folder does not count as touching a file.
                if (event->len > 0) {
                    out.emplace_back(event->name);
                }
                // `len` covers the name with its padding, so header plus `len` is the distance to
                // the next record.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return out;
    }

private:
    int m_fd;
};
#endif

TEST(StartUp, writesTheFourDataFilesInOrderAndASecondStartWritesNothing) {
    TempDir dir;
    const tables::DataPaths paths{dir.path()};
    // Both the expected set of files and the order in which they must appear.
    const std::vector<std::string> inOrder = {"fenban.edb", "xinxi.edb", "banji.edb", "学生名册模板.xls"};
    {
#ifdef __linux__
        // A file can come into being under its own name or be renamed into place, so both events
        // are watched.
        FolderWatch watch(dir.path(), IN_CREATE | IN_MOVED_TO);
        ASSERT_TRUE(watch.works());
#endif
        // The constructor alone writes the files; no window is shown and no command run.
        Application first(dir.path(), dir.path() / "h.ini");
#ifdef __linux__
        std::vector<std::string> created;
        for (const auto& name : watch.names()) {
            // Keeps the first event of each expected name. Other names, such as a temporary one,
            // and repeated events for the same file would otherwise spoil the comparison of the
            // order.
            if (std::find(inOrder.begin(), inOrder.end(), name) != inOrder.end() &&
                std::find(created.begin(), created.end(), name) == created.end()) {
                created.push_back(name);
            }
        }
        // Equality demands all four names as well as their order.
        EXPECT_EQ(created, inOrder);
#endif
    }
    // The three tables have the same size when newly created, here 620 bytes.
    EXPECT_EQ(std::filesystem::file_size(paths.division()), 620u);
    EXPECT_EQ(std::filesystem::file_size(paths.roster()), 620u);
    EXPECT_EQ(std::filesystem::file_size(paths.staged()), 620u);
    EXPECT_EQ(std::filesystem::file_size(paths.templateWorkbook()), 48640u);
    EXPECT_EQ(core::utf8FromPath(paths.templateWorkbook().filename()), "学生名册模板.xls");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "h.ini")) << "the override file is only ever read";

    // A zero-length roster table is the user's business: never read, tested or replaced.
    std::filesystem::resize_file(paths.roster(), 0);
    {
#ifdef __linux__
        // A wider set than for the first start: opening, changing or deleting a file would also be
        // reported. The watch begins after the file was cut to zero length, so that change is not
        // among the events.
        FolderWatch watch(dir.path(), IN_CREATE | IN_MOVED_TO | IN_OPEN | IN_MODIFY | IN_DELETE);
        ASSERT_TRUE(watch.works());
#endif
        Application second(dir.path(), dir.path() / "h.ini");
#ifdef __linux__
        // An empty list means not one event with a file name.
        EXPECT_EQ(watch.names(), std::vector<std::string>{}) << "a second start touches no file of the folder";
#endif
    }
    // Still zero, which holds the rule on platforms without the folder watch too.
    EXPECT_EQ(std::filesystem::file_size(paths.roster()), 0u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    // Three tables and the template; a fifth entry would be a left-over or an override file
    // written by mistake.
    EXPECT_EQ(files, 4u);
}

// Each enumerator stands for one widget class in textOf, which reports a control of another class
// as having no text at all.
enum class Kind { Picture, Label, ReportList, MultiLineEdit, LineEdit, PushButton };

// One row of the expected window. The names are used for the lookup among its direct children, and
// the place is the one at the designed size, from which the resize test works out its own
// expectations.
struct DesignedControl {
    const char* name;
    Kind kind;
    QRect geometry;
    const char* text;  // caption, label or box text; nullptr for lists
    bool visible;
};

// Shared by the design, resize and restore tests. Built once and returned by reference, so
// iterators from two calls belong to the same vector, as the search for extra controls needs.
const std::vector<DesignedControl>& design() {
    static const std::vector<DesignedControl> controls = {
        {"图形按钮1", Kind::Picture, {8, 8, 208, 75}, "导入学生数据", true},
        {"图形按钮3", Kind::Picture, {213, 8, 208, 75}, "立即开始分班", true},
        {"图形按钮4", Kind::Picture, {421, 8, 208, 75}, "查看分班", true},
        {"图形按钮5", Kind::Picture, {627, 8, 208, 75}, "导出分班结果", true},
        // The balanced division, a command of this program's own beside the four of the old window.
        {"图形按钮6", Kind::Picture, {835, 8, 208, 75}, "均衡分班", true},
        {"透明标签3", Kind::Label, {8, 91, 176, 24}, "总体分班详细信息表", true},
        {"透明标签5", Kind::Label, {414, 96, 80, 16}, "查看( )班信息", true},
        {"透明标签6", Kind::Label, {834, 96, 105, 16}, "各班总信息", true},
        {"超级列表框2", Kind::ReportList, {-2, 110, 416, 400}, nullptr, true},
        {"超级列表框3", Kind::ReportList, {413, 110, 416, 400}, nullptr, true},
        {"编辑框3", Kind::MultiLineEdit, {831, 110, 265, 400}, "", true},  // inside the window
        {"透明标签4", Kind::Label, {8, 511, 1088, 16}, "欢迎使用自动分班程序！", true},
        {"超级列表框1", Kind::ReportList, {-1, 111, 368, 328}, nullptr, false},
        {"编辑框1", Kind::LineEdit, {590, 16, 32, 24}, "2", false},
        {"透明标签1", Kind::Label, {559, 16, 105, 24}, "分成      个班", false},
        {"编辑框2", Kind::LineEdit, {379, 50, 33, 24}, "", false},
        {"透明标签2", Kind::Label, {348, 51, 88, 24}, "查看       班", false},
        {"导入", Kind::PushButton, {910, 79, 72, 30}, "导入数据", false},
        {"分班", Kind::PushButton, {979, 79, 65, 30}, "分班", false},
        {"查看", Kind::PushButton, {1051, 77, 65, 30}, "查看", false},
        {"按钮2", Kind::PushButton, {504, 82, 122, 30}, "全部班级到EXCEL", false},
        {"按钮1", Kind::PushButton, {638, 82, 122, 30}, "查看班级到EXCEL", false},
    };
    return controls;
}

// The control's text, checking that it is of the designed kind; nullopt when it is not.
std::optional<QString> textOf(QWidget* widget, Kind kind) {
    // A failed cast leaves its case by break and reaches the nullopt at the end, so the caller can
    // tell a wrong class from an empty text.
    switch (kind) {
        case Kind::Picture:
            if (auto* button = qobject_cast<qt::PictureButton*>(widget)) {
                return button->text();
            }
            break;
        case Kind::Label:
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                return label->text();
            }
            break;
        case Kind::ReportList:
            if (auto* list = qobject_cast<qt::ReportListView*>(widget)) {
                // A list has no text of its own: empty stands for no rows and a marker for some,
                // so the caller can test lists with isEmpty().
                return list->model()->rowCount() == 0 ? QString() : u("(rows)");
            }
            break;
        case Kind::MultiLineEdit:
            if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
                return edit->toPlainText();
            }
            break;
        case Kind::LineEdit:
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                return edit->text();
            }
            break;
        case Kind::PushButton:
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                return button->text();
            }
            break;
    }
    return std::nullopt;
}

TEST(MainWindow, everyDesignedControlStandsAtItsPlaceWithItsKindTextAndVisibility) {
    Program program;
    MainWindow& window = program.window();
    EXPECT_EQ(window.windowTitle(), u("Quorvel学生分班系统V1.0"));
    // Checked before the window is shown and, as plain numbers, again afterwards, since showing a
    // window may resize it.
    EXPECT_EQ(window.size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    EXPECT_EQ(window.pos(), QPoint(50, 50));
    // isVisible() is false for every child until the window itself is shown, so the visibility
    // checks below depend on this.
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1096, 527));

    for (const auto& designed : design()) {
        SCOPED_TRACE(designed.name);
        QWidget* widget = control(window, designed.name);
        ASSERT_NE(widget, nullptr) << "no direct child of the window has this name";
        const auto text = textOf(widget, designed.kind);
        // The text is dereferenced below, so a control of the wrong kind ends the test here and
        // names its actual class.
        ASSERT_TRUE(text.has_value()) << "of another kind: " << widget->metaObject()->className();
        if (designed.text != nullptr) {
            EXPECT_EQ(text->toStdString(), designed.text);
        } else {
            EXPECT_TRUE(text->isEmpty()) << "a list starts without rows";
        }
        EXPECT_EQ(widget->geometry(), designed.geometry);
        // The hidden controls are checked too: they must exist at their places and still not show.
        EXPECT_EQ(widget->isVisible(), designed.visible);
    }

    // Nothing else of the window shows: every visible control is one of the design.
    for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden helpers are allowed; just what the user can see has to be in the table, and there
        // with its visible flag set.
        if (child->isVisible()) {
            const std::string name = child->objectName().toStdString();
            EXPECT_TRUE(std::any_of(design().begin(), design().end(),
                                    [&](const DesignedControl& c) { return c.visible && name == c.name; }))
                << "visible extra control '" << name << "' (" << child->metaObject()->className() << ")";
        }
    }
}

TEST(MainWindow, pictureButtonsShowTheirPictureAndAHighlightedOneUnderTheMouse) {
    Program program;
    program.window().show();
    for (const char* name : {"图形按钮1", "图形按钮3", "图形按钮4", "图形按钮5", "图形按钮6"}) {
        SCOPED_TRACE(name);
        auto* button = control<qt::PictureButton>(program.window(), name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->sizeHint(), QSize(208, 75));
        // The picture at rest, rendered by the widget itself, is the reference for both
        // comparisons below.
        const QImage normal = button->grab().toImage();
        EXPECT_EQ(normal.size(), QSize(208, 75));
        EXPECT_FALSE(button->isHighlighted());

        // The event is sent by hand, so the result does not depend on where a pointer is. The
        // three points are the local, window and global positions.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(button, &enter);
        EXPECT_TRUE(button->isHighlighted());
        // The flag alone would not show that the drawing changes, so the rendered pictures are
        // compared as well.
        EXPECT_NE(button->grab().toImage(), normal);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_FALSE(button->isHighlighted());
        // After leaving, the picture must equal the first one pixel for pixel.
        EXPECT_EQ(button->grab().toImage(), normal);
    }
}

struct ColumnDesign {
    const char* title;
    int width;
};

TEST(MainWindow, reportListsHaveTheirColumnTitlesAndWidths) {
    Program program;
    // Two of the lists share these columns. The hidden third list, below, has subject names for
    // the scores and 50 for every width.
    const std::vector<ColumnDesign> shown = {{"学号", 50},       {"姓名", 50}, {"性别", 40}, {"指标分数一", 80},
                                             {"指标分数二", 80}, {"总分", 50}, {"班级", 50}};
    const std::vector<ColumnDesign> staging = {{"学号", 50}, {"姓名", 50}, {"性别", 50}, {"语文", 50},
                                               {"数学", 50}, {"总分", 50}, {"班级", 50}};
    for (const auto& [name, columns] :
         {std::pair{"超级列表框2", shown}, std::pair{"超级列表框3", shown}, std::pair{"超级列表框1", staging}}) {
        SCOPED_TRACE(name);
        auto* view = control<qt::ReportListView>(program.window(), name);
        ASSERT_NE(view, nullptr);
        // Asserted because the loop indexes the expected columns with the same numbers.
        ASSERT_EQ(view->model()->columnCount(), 7);
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString().toStdString(), columns[c].title);
            EXPECT_EQ(view->header()->sectionSize(c), columns[c].width) << "column " << c;
        }
        // The header emits sectionClicked for a mouse click only when its sections are clickable,
        // and sorting hangs on that signal.
        EXPECT_TRUE(view->header()->sectionsClickable());
    }
}

TEST(MainWindow, widgetsFollowTheWindowState) {
    Program program;
    MainWindow& window = program.window();
    auto& state = program.application.state();
    auto* heading = control<QLabel>(window, "透明标签5");
    auto* classNumber = control<QLineEdit>(window, "编辑框2");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(classNumber, nullptr);

    // The state is changed and the widgets are read straight away, with no event loop in between,
    // so the update has to happen within setText.
    state.classNumberBox.setText("3");
    EXPECT_EQ(heading->text(), u("查看(3)班信息"));
    EXPECT_EQ(classNumber->text(), u("3"));
    state.classNumberBox.setText({});
    // An empty number leaves empty parentheses. The designed caption has a space between them, so
    // it does not come back.
    EXPECT_EQ(heading->text(), u("查看()班信息"));

    // The window state holds its texts in GBK and the widgets hold Unicode, so the literal is
    // converted on the way in and compared as a QString.
    state.statusLine.setText(text::gbk("分班完毕！"));
    EXPECT_EQ(control<QLabel>(window, "透明标签4")->text(), u("分班完毕！"));
    state.classCountBox.setText("5");
    EXPECT_EQ(control<QLineEdit>(window, "编辑框1")->text(), u("5"));

    auto* summary = control<QPlainTextEdit>(window, "编辑框3");
    // Two additions, so that a box which replaced its text would lose the first line and fail
    // below.
    state.summaryBox.append(text::gbk("1班\r\n"));
    state.summaryBox.append(text::gbk("2班\r\n"));
    EXPECT_TRUE(summary->toPlainText().startsWith(u("1班")));
    EXPECT_TRUE(summary->toPlainText().contains(u("2班")));
    EXPECT_TRUE(summary->isReadOnly());
    EXPECT_EQ(summary->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(summary->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Replaces the whole content. The cells are given in UTF-8 and stored in GBK; a row with fewer
// cells than the list has columns leaves the others untouched.
void fill(ui::ReportList& list, const std::vector<std::vector<std::string>>& rows) {
    list.deleteAllRows();
    for (const auto& cells : rows) {
        // Inserting at the row count appends, and the returned index is the row the cells are
        // written to.
        const int row = list.insertRow(list.rowCount());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            list.setCellText(row, static_cast<int>(c), text::gbk(cells[c]));
        }
    }
}

// Reads what the view presents, as UTF-8. Comparing it with the list in the window state shows
// whether the two agree.
std::vector<std::string> shownColumn(qt::ReportListView* view, int column) {
    std::vector<std::string> out;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        out.push_back(view->model()->index(row, column).data().toString().toStdString());
    }
    return out;
}

// A 学号 of fifteen digits, a four-character name: their columns widen to show them whole (the list
// scrolls sideways), and go back to the designed widths when the list holds short texts again. The
// summary box, scroll bar included, lies inside the window.
TEST(MainWindow, aColumnWidensToShowItsLongestTextWholeAndNarrowsBackToItsDesign) {
#ifdef _WIN32
    // Ends the test on this platform, so nothing below it is run there.
    GTEST_SKIP() << "the designed widths are measured for the Linux fonts of the offscreen platform";
#endif
    Program program;
    auto& state = program.application.state();
    auto* view = control<qt::ReportListView>(program.window(), "超级列表框2");
    ASSERT_NE(view, nullptr);
    const std::vector<int> designed = {50, 50, 40, 80, 80, 50, 50};
    // The long number is in the first row and long names are in both, so the width has to come
    // from the longest text and not from one particular row.
    fill(state.divisionList, {{"202400012345678", "欧阳娜娜", "男", "1", "1", "2", "1"},
                              {"1", "司马相如", "女", "88.5", "1", "89.5", "12"}});
    // The widths are read after pending events have run, so an adjustment that is queued counts as
    // well.
    QApplication::processEvents();
    // Measured with the view's own font, the one the texts are shown in.
    const QFontMetrics metrics(view->font());
    for (const char* shown : {"202400012345678", "欧阳娜娜", "司马相如"}) {
        // size() counts bytes: the fifteen digits are 15 bytes and belong to column 0, a name of
        // four characters is 12 bytes in UTF-8 and belongs to column 1.
        const int column = std::string_view(shown).size() == 15 ? 0 : 1;
        EXPECT_GE(view->header()->sectionSize(column), metrics.horizontalAdvance(u(shown))) << shown;
    }
    // The other columns hold short texts and must not move when their neighbours widen.
    for (int c = 2; c < 7; ++c) {
        EXPECT_EQ(view->header()->sectionSize(c), designed[static_cast<std::size_t>(c)]) << "column " << c;
    }
    // Short texts in place of the long ones: widths that could only grow would fail in the loop
    // below.
    fill(state.divisionList, {{"001", "甲", "男", "1", "1", "2", "1"}});
    QApplication::processEvents();
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(view->header()->sectionSize(c), designed[static_cast<std::size_t>(c)]) << "column " << c;
    }
    const QRect summary = control(program.window(), "编辑框3")->geometry();
    // Both values are the last column inside: 831 + 265 - 1 = 1095 for the box and 1096 - 1 = 1095
    // for the window, so the box may just touch the edge.
    EXPECT_LE(summary.right(), program.window().rect().right());
}

TEST(MainWindow, clickingAColumnTitleSortsThatListAndTheViewFollows) {
    Program program;
    auto& state = program.application.state();
    auto* view = control<qt::ReportListView>(program.window(), "超级列表框2");
    // The totals are chosen so that order as text and order as numbers differ: "95" comes last as
    // text and would come first as a number.
    fill(state.divisionList, {{"1", "甲", "男", "1", "1", "95", "1"},
                              {"2", "乙", "男", "1", "1", "180", "2"},
                              {"3", "丙", "女", "1", "1", "150", "1"}});
    QApplication::processEvents();
    ASSERT_EQ(view->model()->rowCount(), 3);

    // Column 5 is 总分. The signal is emitted directly, in place of a click on the header.
    emit view->header()->sectionClicked(5);
    QApplication::processEvents();
    // Every option omitted: ascending, compared as text.
    EXPECT_EQ(testing::column(state.divisionList, 5), (std::vector<std::string>{"150", "180", "95"}));
    EXPECT_EQ(shownColumn(view, 5), (std::vector<std::string>{"150", "180", "95"}));
    // The names must travel with their totals: 150 belongs to 丙, 180 to 乙 and 95 to 甲.
    EXPECT_EQ(shownColumn(view, 1), (std::vector<std::string>{"丙", "乙", "甲"}));

    // An empty class list: nothing to sort, nothing happens.
    auto* classView = control<qt::ReportListView>(program.window(), "超级列表框3");
    // Sorting a list without rows has to be harmless, and neither the state nor the view may gain
    // a row.
    emit classView->header()->sectionClicked(0);
    QApplication::processEvents();
    EXPECT_EQ(state.classList.rowCount(), 0);
    EXPECT_EQ(classView->model()->rowCount(), 0);
}

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores but no spaces.
struct ResizeCase {
    const char* name;
    int width;
    int height;
};

class ResizedWindow : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedWindow, movesAndStretchesEveryControlInProportion) {
    Program program;
    MainWindow& window = program.window();
    // Shown at the designed size first, so what follows is a real change of size.
    window.show();
    QApplication::processEvents();
    const auto [name, width, height] = GetParam();
    window.resize(width, height);
    QApplication::processEvents();
    // All expectations are computed from the requested size, so the test stops if the platform
    // granted another one.
    ASSERT_EQ(window.size(), QSize(width, height));

    // Held as double so that the ratios below are not cut to 0 by integer division.
    const double cw = MainWindow::kClientWidth;
    const double ch = MainWindow::kClientHeight;
    for (const auto& designed : design()) {
        SCOPED_TRACE(designed.name);
        QWidget* widget = control(window, designed.name);
        ASSERT_NE(widget, nullptr);
        // Truncation matters for the negative place: at width 800 the x of -2 becomes -1.46 and so
        // -1, where rounding down would give -2.
        const QRect& g = designed.geometry;
        // The stored ratios times the new client size, truncated toward zero.
        QRect expected(static_cast<int>(std::trunc(width * (g.x() / cw))),
                       static_cast<int>(std::trunc(height * (g.y() / ch))),
                       static_cast<int>(std::trunc(width * (g.width() / cw))),
                       static_cast<int>(std::trunc(height * (g.height() / ch))));
        // Wider than designed, the extra width goes to the lists (a quarter each) and the summary box
        // (the rest), their headings moving along; the rest keep their proportions.
        const int extra = width - MainWindow::kClientWidth;
        // At width 1644 `extra` is 548 and a quarter 137: the lists become 553 wide, the second
        // starts at 550, and the box starts at 1105 with a width of 539, which ends exactly at
        // 1644. The box takes what the integer division leaves over.
        const std::map<std::string, std::pair<int, int>> widened = {
            {"超级列表框2", {-2, 416 + extra / 4}},
            {"超级列表框3", {413 + extra / 4, 416 + extra / 4}},
            {"编辑框3", {831 + 2 * (extra / 4), MainWindow::kClientWidth - 831 + extra - 2 * (extra / 4)}},
            {"透明标签5", {414 + extra / 4, 80}},
            {"透明标签6", {834 + 2 * (extra / 4), 105}}};
        // At the designed width or below it `extra` is zero or negative and these controls shrink
        // in proportion like the others.
        if (const auto found = widened.find(designed.name); extra > 0 && found != widened.end()) {
            // setX moves the left edge and keeps the right one, which changes the width, so the
            // width has to be set after it. Top and height keep their proportional values.
            expected.setX(found->second.first);
            expected.setWidth(found->second.second);
        }
        EXPECT_EQ(widget->geometry(), expected);
        EXPECT_EQ(widget->isVisible(), designed.visible);
    }

    // The lists keep working at the new size: rows arrive, the header stays on top, the rows below it.
    auto& state = program.application.state();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 40; ++i) {
        // The keys 100 to 139 all have three digits, so their order as text is also their order as
        // numbers.
        rows.push_back({std::to_string(100 + i), "学生", "男", "1", "1", std::to_string(i), "1"});
    }
    fill(state.classList, rows);
    QApplication::processEvents();
    auto* view = control<qt::ReportListView>(window, "超级列表框3");
    ASSERT_EQ(view->model()->rowCount(), 40);
    EXPECT_EQ(view->header()->sectionSize(3), 80) << "column widths are the list's own, not laid out";
    EXPECT_TRUE(view->header()->isVisible());
    // The header ends exactly where the rows' area begins, with no gap or overlap.
    EXPECT_EQ(view->header()->y(), view->viewport()->y() - view->header()->height());
    // The rows must get more than half of the view, so a header or margin scaled out of bounds
    // would be noticed.
    EXPECT_GT(view->viewport()->height(), view->height() / 2);
    const QRect firstRow = view->visualRect(view->model()->index(0, 0));
    EXPECT_TRUE(firstRow.isValid());
    EXPECT_TRUE(view->viewport()->rect().contains(firstRow.topLeft()));
    emit view->header()->sectionClicked(0);
    QApplication::processEvents();
    // The rows came in ascending order, and the sort must leave 100 first and 139 last.
    EXPECT_EQ(shownColumn(view, 0).front(), "100");
    EXPECT_EQ(shownColumn(view, 0).back(), "139");
}

// The sizes cover growth to double, growth by half with an odd height cut from 790.5 to 790,
// shrinking, and a resize to the size the window already has.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizedWindow,
                         ::testing::Values(ResizeCase{"twice", 2192, 1054}, ResizeCase{"oneAndAHalf", 1644, 790},
                                           ResizeCase{"narrower", 800, 400}, ResizeCase{"designed", 1096, 527}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MainWindow, aResizeBackToTheDesignedSizeRestoresTheDesign) {
    Program program;
    MainWindow& window = program.window();
    window.show();
    // Goes through a large and a very small size before returning. If each layout started from the
    // previous one, the truncated pixels would add up and the last geometry would be off.
    for (const QSize size : {QSize(2192, 1054), QSize(333, 211), QSize(1096, 527)}) {
        window.resize(size);
        QApplication::processEvents();
    }
    for (const auto& designed : design()) {
        EXPECT_EQ(control(window, designed.name)->geometry(), designed.geometry) << designed.name;
    }
}

// A command that lets events through, as the sort, the staging and the export do.
std::function<void(core::CommandContext&)> g_whilePumping;
// Commands are passed as plain functions and cannot capture anything, so the test hands its work
// over through the global above.
core::Outcome pumpingCommand(core::CommandContext& context) {
    // Calling an empty std::function throws, so the command also works when no test has set one.
    if (g_whilePumping) {
        g_whilePumping(context);
    }
    // The queued clicks are delivered here, while the command still counts as running.
    context.desktop.pumpEvents();
    return core::Outcome::done();
}
// Does nothing, so the value runCommand returns tells just whether the command was let in.
core::Outcome idleCommand(core::CommandContext&) { return core::Outcome::done(); }

TEST(MainWindow, aClickDuringARunningCommandIsRefused) {
    Program program;
    MainWindow& window = program.window();
    auto& state = program.application.state();
    window.show();
    // Put in the wrong order on purpose: a sort that slipped through would show as A before B, and
    // the view command as an empty list.
    fill(state.classList, {{"B", "", "", "", "", "1", "1"}, {"A", "", "", "", "", "2", "1"}});
    QApplication::processEvents();
    auto* viewButton = control<QPushButton>(window, "查看");
    auto* classView = control<qt::ReportListView>(window, "超级列表框3");
    ASSERT_NE(viewButton, nullptr);

    bool nestedRefused = false;
    g_whilePumping = [&](core::CommandContext&) {
        // Clicks that arrive while the command pumps events: the view command (which would empty the
        // class list from the empty division table) and a column title of the class list.
        QMetaObject::invokeMethod(viewButton, "click", Qt::QueuedConnection);
        // Queued, so the signal waits for pumpEvents; a direct call would run before the command
        // starts to pump. The view is the context object in whose thread it is delivered.
        QMetaObject::invokeMethod(
            classView, [classView] { emit classView->header()->sectionClicked(0); }, Qt::QueuedConnection);
        // A nested command started directly rather than by a click. It must be refused by a false
        // result, without waiting for the outer one.
        nestedRefused = !program.application.runCommand(&idleCommand);
    };
    EXPECT_TRUE(program.application.runCommand(&pumpingCommand));
    // The function refers to local variables of this test, so it must not stay behind in the
    // global when the test ends.
    g_whilePumping = nullptr;
    EXPECT_TRUE(nestedRefused);
    // Both rows in their old order show that neither the sort nor the view command ran, and that
    // the refused clicks were not made up for afterwards.
    EXPECT_EQ(testing::column(state.classList, 0), (std::vector<std::string>{"B", "A"}));

    // Once the command has finished, the same clicks run.
    emit classView->header()->sectionClicked(0);
    EXPECT_EQ(testing::column(state.classList, 0), (std::vector<std::string>{"A", "B"}));
    // click() works on a hidden button too. The division table is empty, so the view command
    // leaves the class list without rows.
    viewButton->click();
    EXPECT_EQ(state.classList.rowCount(), 0);
    // The refusal ended with the outer command, so a new one is accepted again.
    EXPECT_TRUE(program.application.runCommand(&idleCommand));
}

}  // namespace
}  // namespace quorvel::app
