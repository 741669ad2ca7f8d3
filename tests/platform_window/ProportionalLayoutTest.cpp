/*
 * Drives the proportional layout with real Qt widgets. The fixture builds a window with named
 * controls at designed places and registers it; a resize then goes through the layout, and the
 * tests compare geometry, stacking order and registry contents with what the design predicts. The
 * resize handler registers the window again, so repeated registration is exercised along the way.
 * A second group of tests uses the window functions alone: handles, enumeration of children,
 * coordinates and the replacing of a window's procedure. The widgets depend on one QApplication,
 * which a global test environment creates before the first test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/window/ProportionalLayout.h"

namespace quorvel::qtwindow {
namespace {

using layout::WindowHandle;

// One QApplication for the whole run, gone before the program's static objects are.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override { m_app = std::make_unique<QApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    // QApplication keeps references to argc and argv for as long as it lives, so they are members,
    // declared before m_app and destroyed after it.
    int m_argc = 1;
    // A writable array, because argv takes char* and a string literal is const.
    char m_name[32] = "platform_window_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// The initializer runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of it and deletes it; the pointer must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Handling an event can post further ones, such as layout requests and repaints, so the queue is
// drained several times before any geometry is read.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// The client size the designed places refer to; the expected ratios are taken against it.
constexpr int kClientWidth = 1096;
constexpr int kClientHeight = 527;
// Qt's own event types lie below QEvent::User, so no event that Qt sends by itself is counted as a
// probe.
constexpr QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::User + 7);

// The ratio is formed first in double and the product then truncated towards zero. A different
// order of operations could round differently and move an edge by a pixel. For a designed x of -2
// at a client width of 1500 the product is about -2.74, which becomes -2 and not -3.
int truncatedProduct(int clientSize, int designed, int designedClientSize) {
    return static_cast<int>(clientSize * (static_cast<double>(designed) / designedClientSize));
}

// Width and height are scaled on their own and not derived from scaled right and bottom edges, so
// each of the four numbers is truncated separately.
QRect scaled(const QRect& designed, int clientWidth, int clientHeight) {
    return QRect(truncatedProduct(clientWidth, designed.x(), kClientWidth),
                 truncatedProduct(clientHeight, designed.y(), kClientHeight),
                 truncatedProduct(clientWidth, designed.width(), kClientWidth),
                 truncatedProduct(clientHeight, designed.height(), kClientHeight));
}

// A window whose size-changed handler registers it, as the main window's does. It notes where a
// control stood when its own resize handling ran, and counts the probe events that reach it.
class StandInWindow : public QWidget {
public:
    // Keeps a reference, so the layout has to outlive the window.
    explicit StandInWindow(ProportionalLayout& layout) : m_layout(layout) {}

    QWidget* watched = nullptr;
    QRect watchedOnResize;
    int probes = 0;
    int resizes = 0;

protected:
    // The watched control's place is noted before registerWindow is called, so it shows what had
    // been laid out by the time this handler started, not what the registration below may do.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        ++resizes;
        if (watched != nullptr) {
            watchedOnResize = watched->geometry();
        }
        m_layout.registerWindow(this);
    }
    // The probe is counted and reported as handled. Everything else has to go on to
    // QWidget::event, which is what dispatches to resizeEvent above.
    bool event(QEvent* event) override {
        if (event->type() == kProbeEvent) {
            ++probes;
            return true;
        }
        return QWidget::event(event);
    }

private:
    ProportionalLayout& m_layout;
};

struct Designed {
    QWidget* widget;
    QRect place;
    bool hidden;
};

// Setting a model on a view does not hand over ownership, so the model is given a parent that
// deletes it; the items belong to the model. Only the first column is filled, with 1000 for row 0
// and 1150 for row 150.
QStandardItemModel* rosterModel(QObject* parent, int rows) {
    auto* model = new QStandardItemModel(rows, 7, parent);
    model->setHorizontalHeaderLabels({QString::fromUtf8("学号"), QString::fromUtf8("姓名"), QString::fromUtf8("性别"),
                                      QString::fromUtf8("指标分数一"), QString::fromUtf8("指标分数二"),
                                      QString::fromUtf8("总分"), QString::fromUtf8("班级")});
    for (int row = 0; row < rows; ++row) {
        model->setItem(row, 0, new QStandardItem(QString::number(1000 + row)));
    }
    return model;
}

// A small stand-in for the main window: named controls at designed places in a 1096 × 527 client
// area, one report list with a header, a hidden list lying inside it, a combo box, a summary box.
class StandIn : public ::testing::Test {
protected:
    // The order matters: a later child is stacked above an earlier one, and the controls need
    // their names and places before registerWindow at the end takes them in. The window is not
    // shown yet, so Qt holds back its resize event and that explicit call is the first
    // registration.
    void SetUp() override {
        window = std::make_unique<StandInWindow>(layout);
        window->move(50, 50);
        window->resize(kClientWidth, kClientHeight);

        button = add(new QPushButton(QString::fromUtf8("导入学生数据"), window.get()), "图形按钮1", {8, 8, 208, 75});
        heading = add(new QLabel(QString::fromUtf8("总体分班详细信息表"), window.get()), "透明标签3", {8, 91, 176, 24});
        divisionList = add(new QTreeView(window.get()), "超级列表框2", {-2, 110, 416, 400});
        divisionList->setRootIsDecorated(false);
        divisionList->setModel(rosterModel(divisionList, 200));
        summary = add(new QPlainTextEdit(window.get()), "编辑框3", {831, 110, 272, 400});
        combo = add(new QComboBox(window.get()), "组合框1", {590, 16, 100, 24});
        combo->addItems({"1", "2", "3"});
        status =
            add(new QLabel(QString::fromUtf8("欢迎使用自动分班程序！"), window.get()), "透明标签4", {8, 511, 1088, 16});
        stagingList = add(new QTableView(window.get()), "超级列表框1", {-1, 111, 368, 328}, true);
        stagingList->setModel(rosterModel(stagingList, 20));
        countBox = add(new QLineEdit(QString::fromUtf8("2"), window.get()), "编辑框1", {590, 16, 32, 24}, true);
        auto* helper = new QWidget(window.get());  // unnamed: not a window of the layout
        // It has a place but no object name, so it must not turn up among the registered controls.
        helper->setGeometry(0, 0, 5, 5);

        window->watched = status;
        layout.registerWindow(window.get());  // the end of the window's constructor
    }

    // Names and places a control and notes the design for the expectations. The parent window owns
    // the widget; the returned pointer is for access only.
    template <typename Widget>
    Widget* add(Widget* widget, const char* name, QRect place, bool hidden = false) {
        widget->setObjectName(QString::fromUtf8(name));
        widget->setGeometry(place);
        if (hidden) {
            // An explicit hide is remembered by Qt, so showing the window later does not show this
            // control along with its siblings.
            widget->hide();
        }
        designed.push_back(Designed{widget, place, hidden});
        return widget;
    }

    // Works on a window that is already shown, since Qt delays the resize event of a hidden one.
    // The final check makes sure the platform granted the requested size, because the expected
    // places are computed from it. A failure there leaves this helper but not the calling test.
    void resizeClient(int width, int height) {
        window->resize(width, height);
        settle();
        ASSERT_EQ(window->size(), QSize(width, height));
    }

    // Qt keeps the child list in stacking order, bottom first: raise() moves a widget to the end
    // and lower() to the front. Unnamed children are skipped.
    std::vector<QWidget*> namedChildrenBottomFirst() const {
        std::vector<QWidget*> named;
        for (QObject* child : window->children()) {
            if (child->isWidgetType() && !child->objectName().isEmpty()) {
                named.push_back(static_cast<QWidget*>(child));
            }
        }
        return named;
    }

    ProportionalLayout layout;  // outlives the window, as in the program
    std::unique_ptr<StandInWindow> window;
    std::vector<Designed> designed;
    // Plain pointers into the window's children. Members are destroyed in reverse order, so the
    // window and its children go before the layout does.
    QPushButton* button = nullptr;
    QLabel* heading = nullptr;
    QTreeView* divisionList = nullptr;
    QPlainTextEdit* summary = nullptr;
    QComboBox* combo = nullptr;
    QLabel* status = nullptr;
    QTableView* stagingList = nullptr;
    QLineEdit* countBox = nullptr;
};

TEST_F(StandIn, registersExactlyTheNamedControlsAndSubclassesTheWindowOnce) {
    std::set<QWidget*> registered;
    // The handles are mapped back to widgets and compared as sets, so the order of registration
    // plays no part here.
    for (const WindowHandle handle : layout.registry().registeredWindows()) {
        registered.insert(layout.windowFunctions().widgetOf(handle));
    }
    std::set<QWidget*> expected;
    for (const Designed& control : designed) {
        expected.insert(control.widget);
    }
    // Not the list headers, viewports, scroll bars, corner button or the unnamed helper.
    EXPECT_EQ(registered, expected);

    // SetUp has registered the window already; a second call must add neither controls nor another
    // subclassing.
    layout.registerWindow(window.get());
    EXPECT_EQ(layout.registry().registeredWindows().size(), designed.size());
    EXPECT_EQ(layout.registry().subclassedWindows().size(), 1u);

    // Records and registered windows are parallel lists: the same position in both describes the
    // same control.
    const auto& records = layout.registry().layoutRecords();
    for (std::size_t position = 0; position < records.size(); ++position) {
        const QWidget* widget = layout.windowFunctions().widgetOf(layout.registry().registeredWindows()[position]);
        EXPECT_EQ(records[position].fixedHeight, widget == combo ? 1 : 0) << widget->objectName().toStdString();
    }
}

TEST_F(StandIn, doublingTheWindowMovesAndStretchesEveryNamedControlInProportion) {
    window->show();
    settle();
    resizeClient(2 * kClientWidth, 2 * kClientHeight);

    for (const Designed& control : designed) {
        SCOPED_TRACE(control.widget->objectName().toStdString());
        QRect expected = scaled(control.place, 2 * kClientWidth, 2 * kClientHeight);
        // The combo box is the one control with a fixed height. Its x, y and width still scale,
        // while the height stays at the designed 24.
        if (control.widget == combo) {
            expected.setHeight(24);
        }
        EXPECT_EQ(control.widget->geometry(), expected);
        // The layout moves hidden controls too, but it must not make them visible.
        EXPECT_EQ(control.widget->isHidden(), control.hidden);
    }
    EXPECT_EQ(combo->height(), 24);
    // The window's own resize handling came after the layout.
    EXPECT_EQ(window->watchedOnResize, status->geometry());
}

TEST_F(StandIn, aReportListKeepsWorkingAfterTheLayoutStretchesIt) {
    window->show();
    settle();
    resizeClient(2 * kClientWidth, 2 * kClientHeight);

    // Qt still lays out the list's own parts: the header spans the viewport, both inside the list.
    QHeaderView* header = divisionList->header();
    QWidget* viewport = divisionList->viewport();
    EXPECT_TRUE(divisionList->rect().contains(viewport->geometry()));
    EXPECT_EQ(header->width(), viewport->width());
    // The designed list is 400 high and the window has doubled, so a viewport above 400 shows that
    // the inner parts followed the list's new size.
    EXPECT_GT(viewport->height(), 400);
    EXPECT_EQ(header->count(), 7);

    EXPECT_EQ(divisionList->model()->rowCount(), 200);
    const QModelIndex row150 = divisionList->model()->index(150, 0);
    divisionList->scrollTo(row150);
    settle();
    // The scroll position leaves zero only if row 150 did not fit at first, so the checks below
    // look at a list that has really scrolled.
    EXPECT_GT(divisionList->verticalScrollBar()->value(), 0);
    // visualRect and indexAt both use viewport coordinates, which is why the rectangle is compared
    // with the viewport's own rect and its centre can be passed straight back.
    const QRect shown = divisionList->visualRect(row150);
    EXPECT_TRUE(viewport->rect().intersects(shown));
    EXPECT_EQ(divisionList->indexAt(shown.center()), row150);
}

TEST_F(StandIn, stackingOrderFoundAtRegistrationIsRestoredAfterAResize) {
    // Taken after SetUp has registered the window, so this is the order the layout is expected to
    // restore.
    const std::vector<QWidget*> found = namedChildrenBottomFirst();
    divisionList->raise();  // the hidden staging list lies inside it
    button->lower();
    // Without a real change of order the final comparison would prove nothing.
    ASSERT_NE(namedChildrenBottomFirst(), found);

    window->show();
    settle();
    resizeClient(1200, 600);
    EXPECT_EQ(namedChildrenBottomFirst(), found);
}

TEST_F(StandIn, destroyedControlIsDroppedAtTheNextResize) {
    QtWindowFunctions& functions = layout.windowFunctions();
    // The handle has to be fetched while the widget still exists; afterwards there is no valid
    // pointer to ask with.
    const WindowHandle summaryHandle = functions.handleOf(summary);
    delete summary;
    // The list of designed controls still holds the deleted pointer, so from here on this test may
    // use its size but not go through its widgets.
    summary = nullptr;
    EXPECT_FALSE(functions.isWindow(summaryHandle));
    EXPECT_EQ(functions.widgetOf(summaryHandle), nullptr);

    window->show();
    settle();
    resizeClient(1500, 800);
    const auto& registered = layout.registry().registeredWindows();
    EXPECT_EQ(registered.size(), designed.size() - 1);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), summaryHandle), 0);
    // The remaining controls are still laid out. At 1500 by 800 the status line comes to x 10, y
    // 775, width 1489 and height 24, after truncating 10.9, 775.7, 1489.05 and 24.3.
    EXPECT_EQ(status->geometry(), scaled(QRect(8, 511, 1088, 16), 1500, 800));

    // A new widget never inherits the old handle, even at the same address.
    auto* replacement = new QPlainTextEdit(window.get());
    EXPECT_NE(functions.handleOf(replacement), summaryHandle);
    EXPECT_FALSE(functions.isWindow(summaryHandle));
}

TEST_F(StandIn, aHundredResizesKeepOneEntryPerControl) {
    window->show();
    settle();
    // Read after the window is shown, because showing it delivers a resize event of its own.
    const int resizesBefore = window->resizes;
    for (int i = 1; i <= 100; ++i) {
        // The sizes run from 609 by 405 to 1500 by 900 and differ each time, so every step causes
        // exactly one resize.
        window->resize(600 + 9 * i, 400 + 5 * i);
        QApplication::processEvents();
    }
    settle();
    EXPECT_EQ(window->resizes - resizesBefore, 100);
    // Each of those resizes registered the window again through its handler; any entry added by a
    // repeated registration would show up in these counts.
    EXPECT_EQ(layout.registry().registeredWindows().size(), designed.size());
    EXPECT_EQ(layout.registry().subclassedWindows().size(), 1u);
    EXPECT_EQ(layout.registry().savedProcedureCount(), 1u);
}

TEST_F(StandIn, everyEventStillReachesTheWindow) {
    QEvent probe(kProbeEvent);
    // sendEvent delivers at once, without the queue. A count of exactly two shows that the
    // subclassed window gets each event once, neither lost nor doubled.
    QApplication::sendEvent(window.get(), &probe);
    QApplication::sendEvent(window.get(), &probe);
    EXPECT_EQ(window->probes, 2);
}

TEST_F(StandIn, windowOutlivingTheLayoutIsNoLongerLaidOut) {
    auto early = std::make_unique<ProportionalLayout>();
    auto plain = std::make_unique<QWidget>();
    plain->resize(400, 300);
    auto* child = new QLabel(plain.get());
    child->setObjectName("child");
    child->setGeometry(40, 30, 100, 20);
    early->registerWindow(plain.get());
    // Destroys the layout while the window it registered is still alive, the reverse of the order
    // used by the fixture.
    early.reset();

    plain->show();
    settle();
    plain->resize(800, 600);
    settle();
    // Still the original place; with the layout in effect, doubling 400 by 300 to 800 by 600 would
    // have doubled these four numbers.
    EXPECT_EQ(child->geometry(), QRect(40, 30, 100, 20));
}

TEST(QtWindowFunctions, childrenComeTopmostFirstAndAMoveRaises) {
    QtWindowFunctions functions;
    QWidget parent;
    parent.resize(300, 200);
    const auto child = [&](const char* name) {
        auto* widget = new QWidget(&parent);
        widget->setObjectName(name);
        return widget;
    };
    QWidget* a = child("a");
    QWidget* b = child("b");
    child("qt_internal");
    QWidget* c = child("c");
    child("");
    QWidget* excluded = child("excluded");
    // The property overrules the name in both directions: this child has a name and is left out,
    // while the next one has no name and is taken in.
    excluded->setProperty(kLayoutProperty, false);
    auto* included = new QWidget(&parent);
    included->setProperty(kLayoutProperty, true);
    auto* dialog = new QWidget(&parent, Qt::Dialog);  // a window of its own
    dialog->setObjectName("dialog");

    const WindowHandle handle = functions.handleOf(&parent);
    const auto enumerate = [&] {
        std::vector<QWidget*> found;
        // kNoWindow asks for the topmost child, and each handle found is passed back to get the
        // one beneath it, until kNoWindow comes back as the end.
        for (WindowHandle next = functions.findChildWindow(handle, layout::kNoWindow); next != layout::kNoWindow;
             next = functions.findChildWindow(handle, next)) {
            found.push_back(functions.widgetOf(next));
        }
        return found;
    };
    EXPECT_EQ(enumerate(), (std::vector<QWidget*>{included, c, b, a}));

    EXPECT_TRUE(functions.setWindowPos(functions.handleOf(a), 10, 20, 30, 40));
    EXPECT_EQ(a->geometry(), QRect(10, 20, 30, 40));
    // Placing a has also put it on top, so it now comes first while the others keep their order.
    EXPECT_EQ(enumerate(), (std::vector<QWidget*>{a, included, c, b}));
    EXPECT_EQ(functions.parentOf(functions.handleOf(a)), handle);
    // A top-level widget has no parent, which is reported as kNoWindow.
    EXPECT_EQ(functions.parentOf(handle), layout::kNoWindow);
}

TEST(QtWindowFunctions, windowRectAndScreenToClientAgreeWithThePlacementInTheParent) {
    QtWindowFunctions functions;
    QWidget top;
    top.move(50, 50);
    top.resize(600, 400);
    auto* group = new QWidget(&top);
    group->setGeometry(30, 40, 300, 200);
    auto* inner = new QWidget(group);
    inner->setGeometry(-5, 12, 70, 25);
    inner->hide();
    top.show();
    settle();

    const layout::Rect rect = functions.windowRect(functions.handleOf(inner));
    // The right and bottom edges are exclusive, so the differences are the full width and height.
    // QRect::right() would be one less.
    EXPECT_EQ(rect.right - rect.left, 70);
    EXPECT_EQ(rect.bottom - rect.top, 25);
    // Inside the top window the corner lies at 30 - 5 = 25 and 40 + 12 = 52; converting the screen
    // position back through the group must give the placement within the group, negative x and
    // hidden state notwithstanding.
    const layout::Point corner = functions.screenToClient(functions.handleOf(group), {rect.left, rect.top});
    EXPECT_EQ(corner, (layout::Point{-5, 12}));
    EXPECT_EQ(functions.clientRect(functions.handleOf(group)), (layout::Rect{0, 0, 300, 200}));
}

TEST(QtWindowFunctions, procedureSeesEveryEventAndOnlyPassedEventsReachTheWidget) {
    QtWindowFunctions functions;
    // Before the widget: its procedure still runs while the widget is being destroyed.
    std::vector<layout::MessageId> seen;
    // The procedure below captures this by reference and calls it, yet it gets its value only when
    // replaceWindowProcedure returns, so it has to be declared first and outlive the widget.
    layout::WindowProcedure own;
    bool swallow = false;
    // Needed just to construct the widget. The widget is not shown, so its resize handler, which
    // would register it here, does not run.
    ProportionalLayout unused;
    StandInWindow widget(unused);
    const WindowHandle handle = functions.handleOf(&widget);
    own = functions.replaceWindowProcedure(
        handle, [&](WindowHandle window, layout::MessageId message, layout::WParam first, layout::LParam second) {
            seen.push_back(message);
            // Returning 0 without calling the earlier procedure ends the event here, before the
            // widget's own handling.
            return swallow ? 0 : functions.callWindowProcedure(own, window, message, first, second);
        });
    ASSERT_TRUE(own);

    QEvent probe(kProbeEvent);
    QApplication::sendEvent(&widget, &probe);
    swallow = true;
    QApplication::sendEvent(&widget, &probe);
    EXPECT_EQ(widget.probes, 1);
    // Both probes were seen, though the widget counted one: the second was swallowed. A message
    // number is the event type added to a fixed base.
    EXPECT_EQ(seen,
              (std::vector<layout::MessageId>{kQtEventMessageBase + kProbeEvent, kQtEventMessageBase + kProbeEvent}));

    // Putting the widget's own handling back returns the procedure installed above.
    EXPECT_TRUE(functions.replaceWindowProcedure(handle, own));
    seen.clear();
    // swallow is still true, so a count of two shows that the procedure is really out of the way.
    QApplication::sendEvent(&widget, &probe);
    EXPECT_EQ(widget.probes, 2);
    EXPECT_TRUE(seen.empty());
}

TEST(QtWindowFunctions, resizeReachesTheProcedureAsASizeMessage) {
    QtWindowFunctions functions;
    // Before the widget: its procedure still runs while the widget is being destroyed.
    std::vector<std::pair<layout::WParam, layout::LParam>> sizes;
    layout::WindowProcedure own;
    QWidget widget;
    widget.resize(200, 100);
    const WindowHandle handle = functions.handleOf(&widget);
    own = functions.replaceWindowProcedure(
        handle, [&](WindowHandle window, layout::MessageId message, layout::WParam first, layout::LParam second) {
            if (message == layout::kWmSize) {
                sizes.emplace_back(first, second);
            }
            // Passing everything on is what lets the widget be shown and resized as usual while
            // the sizes are recorded.
            return functions.callWindowProcedure(own, window, message, first, second);
        });
    widget.show();
    settle();
    widget.resize(640, 480);
    settle();
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(sizes.empty());
    // Showing the widget may report its first size too, so the last entry is the one compared.
    EXPECT_EQ(sizes.back().first, layout::kSizeRestored);
    EXPECT_EQ(sizes.back().second, layout::sizeParam(640, 480));
}

}  // namespace
}  // namespace quorvel::qtwindow
