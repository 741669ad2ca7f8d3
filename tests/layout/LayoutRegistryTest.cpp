/*
 * Checks that a LayoutRegistry records the place of each inner window as ratios of its parent's
 * client area and places the windows by those ratios when their top-level window changes size. The
 * windows live in an in-memory WindowTree: a test builds a tree, registers its top window, resizes
 * it and reads the placements back. Registering also replaces the top window's procedure, so a
 * size message first causes the layout and then reaches the tree's own procedure, whose hook may
 * register again. Registration has to come before the resize, because the ratios are taken from
 * the sizes found at that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "layout/LayoutRegistry.h"
#include "layout/WindowTree.h"

namespace quorvel::layout {
namespace {

using testing::Borders;
using testing::Received;
using testing::WindowTree;

// A message that has nothing to do with size, used to show that such messages are passed on
// unchanged.
constexpr MessageId kWmLButtonDown = 0x0201;

// Positions are relative to the main window's client area, so a control may start at a negative
// coordinate.
struct DesignedControl {
    const char* name;
    int left;
    int top;
    int width;
    int height;
    bool hidden;
};

// The main window's controls at their designed places, in creation order (the last one ends on top).
const DesignedControl kMainWindowControls[] = {
    {"picture button 1", 8, 8, 208, 75, false},   {"picture button 3", 213, 8, 208, 75, false},
    {"picture button 4", 421, 8, 208, 75, false}, {"picture button 5", 627, 8, 208, 75, false},
    {"label 3", 8, 91, 176, 24, false},           {"label 5", 414, 96, 80, 16, false},
    {"label 6", 834, 96, 105, 16, false},         {"division list", -2, 110, 416, 400, false},
    {"class list", 413, 110, 416, 400, false},    {"summary box", 831, 110, 272, 400, false},
    {"status line", 8, 511, 1088, 16, false},     {"staging list", -1, 111, 368, 328, true},
    {"class-count box", 590, 16, 32, 24, true},   {"label 1", 559, 16, 105, 24, true},
    {"class-number box", 379, 50, 33, 24, true},  {"label 2", 348, 51, 88, 24, true},
    {"import button", 910, 79, 72, 30, true},     {"division button", 979, 79, 65, 30, true},
    {"view button", 1051, 77, 65, 30, true},      {"button 2", 504, 82, 122, 30, true},
    {"button 1", 638, 82, 122, 30, true},
};

// The client area is the outer size less the frame: 1112 - 8 - 8 = 1096 wide and 566 - 31 - 8 =
// 527 high.
constexpr int kClientWidth = 1096;
constexpr int kClientHeight = 527;
constexpr Borders kFrame{8, 31, 8, 8};  // outer 1112 × 566
// Takes 4 pixels off each dimension, so a list of 416 × 400 has a client area of 412 × 396.
constexpr Borders kListBorder{2, 2, 2, 2};

// The ratio is formed first, as a double, and then multiplied, because expected values have to
// share the registry's rounding. For 59 out of 1096 at an unchanged size this gives 58, where
// multiplying the integers first would give 59.
int truncatedProduct(int clientSize, int designed, int designedClientSize) {
    return static_cast<int>(clientSize * (static_cast<double>(designed) / designedClientSize));
}

// The main window of the design in the in-memory tree, with a column header inside each report list
// and the size-changed handler registering the window on every size change.
class DesignedWindow : public ::testing::Test {
protected:
    // Builds the tree but leaves the first registration to each test, so that a test can choose
    // the moment of measuring. Creating windows sends no messages, so the hook can be set last.
    void SetUp() override {
        main = tree.createTopLevel(50, 50, 1112, 566, kFrame);
        for (const DesignedControl& control : kMainWindowControls) {
            // Picks out the division, class and staging lists by the end of their names; a new
            // control whose name ends this way would also get a border and a header.
            const bool isList = std::string(control.name).ends_with("list");
            const WindowHandle handle = tree.createChild(main, control.left, control.top, control.width, control.height,
                                                         isList ? kListBorder : Borders{});
            tree.setVisible(handle, !control.hidden);
            controls.push_back(handle);
            if (isList) {
                // The header spans the list's client width, which is the list's width less 2
                // pixels of border on either side.
                headers.push_back(tree.createChild(handle, 0, 0, control.width - 4, 24));
            }
        }
        // Runs after the layout of the same size message, so each resize also registers the window
        // again. Known windows must keep their ratios through that, and new ones are taken in.
        tree.setOwnProcedureHook([this](const Received& got) -> LResult {
            if (got.window == main && got.message == kWmSize) {
                registry.registerWindow(main);
            }
            return 0;
        });
    }

    // Holds for all tests of the fixture: no window's own procedure may have been called for a
    // different window.
    void TearDown() override { EXPECT_EQ(tree.misdelivered(), 0); }

    // Used for its count; the order is not the one in which the registry lists the windows.
    std::vector<WindowHandle> allInside() const {
        std::vector<WindowHandle> all = controls;
        all.insert(all.end(), headers.begin(), headers.end());
        return all;
    }

    // Declared before the registry, which is built on it, so that the tree is also destroyed after
    // the registry.
    WindowTree tree;
    LayoutRegistry registry{tree};
    WindowHandle main = kNoWindow;
    std::vector<WindowHandle> controls;  // in kMainWindowControls order
    std::vector<WindowHandle> headers;   // division list, class list, staging list
};

TEST_F(DesignedWindow, registrationTakesInEveryWindowInsideBreadthFirstTopmostFirst) {
    registry.registerWindow(main);

    // A new child is put on top of its siblings, so reversing the creation order gives the order
    // from the top down.
    std::vector<WindowHandle> expected(controls.rbegin(), controls.rend());  // topmost first
    // Then the children of each list, in the order the lists were queued: staging, class, division.
    expected.push_back(headers[2]);
    expected.push_back(headers[1]);
    expected.push_back(headers[0]);
    EXPECT_EQ(registry.registeredWindows(), expected);
    EXPECT_EQ(registry.layoutRecords().size(), expected.size());
    // The top-level window is the one whose procedure is replaced; the controls and headers keep
    // theirs.
    EXPECT_EQ(registry.subclassedWindows(), std::vector<WindowHandle>{main});
    EXPECT_EQ(registry.savedProcedureCount(), 1u);

    // Registering again must not append windows, measure them anew or replace the procedure a
    // second time.
    const std::vector<LayoutRecord> before = registry.layoutRecords();
    registry.registerWindow(main);
    EXPECT_EQ(registry.registeredWindows(), expected);
    EXPECT_EQ(registry.layoutRecords(), before);
    EXPECT_EQ(tree.replaceCount(), 1);
}

TEST_F(DesignedWindow, recordsHoldExactRatiosOfTheParentsClientArea) {
    registry.registerWindow(main);
    const auto& registered = registry.registeredWindows();
    // Relies on both lists running in parallel: the position of a window in one is the position of
    // its record in the other. The window must be registered, or the index falls past the end.
    const auto recordOf = [&](WindowHandle window) {
        return registry.layoutRecords()[static_cast<std::size_t>(
            std::find(registered.begin(), registered.end(), window) - registered.begin())];
    };

    // Measured in the main window's client area, inside the frame.
    const LayoutRecord button = recordOf(controls[1]);
    // Exact comparison works because both sides come from the same division of doubles.
    EXPECT_EQ(button.leftRatio, 213.0 / 1096.0);
    EXPECT_EQ(button.topRatio, 8.0 / 527.0);
    EXPECT_EQ(button.widthRatio, 208.0 / 1096.0);
    EXPECT_EQ(button.heightRatio, 75.0 / 527.0);
    EXPECT_EQ(button.owner, main);
    EXPECT_EQ(button.fixedHeight, 0);

    const LayoutRecord divisionList = recordOf(controls[7]);
    // The list sticks out 2 pixels to the left of the client area, and the ratio keeps the sign.
    EXPECT_EQ(divisionList.leftRatio, -2.0 / 1096.0);

    // A header is measured against its list's client area (the list minus its border).
    const LayoutRecord header = recordOf(headers[1]);
    EXPECT_EQ(header.leftRatio, 0.0);
    EXPECT_EQ(header.widthRatio, 1.0);
    EXPECT_EQ(header.heightRatio, 24.0 / 396.0);
    // The owner is the top-level window whose resize triggers the layout, not the list that is the
    // header's parent.
    EXPECT_EQ(header.owner, main);
}

TEST_F(DesignedWindow, doublingTheClientAreaDoublesEveryControlByTruncatedProducts) {
    registry.registerWindow(main);
    tree.resizeClient(main, 2 * kClientWidth, 2 * kClientHeight);

    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DesignedControl& designed = kMainWindowControls[i];
        SCOPED_TRACE(designed.name);
        const Rect now = tree.placement(controls[i]);
        EXPECT_EQ(now.left, truncatedProduct(2 * kClientWidth, designed.left, kClientWidth));
        EXPECT_EQ(now.top, truncatedProduct(2 * kClientHeight, designed.top, kClientHeight));
        EXPECT_EQ(now.right - now.left, truncatedProduct(2 * kClientWidth, designed.width, kClientWidth));
        EXPECT_EQ(now.bottom - now.top, truncatedProduct(2 * kClientHeight, designed.height, kClientHeight));
        // Truncation can cost a pixel against exact doubling, as when 59 becomes 117 instead of
        // 118.
        EXPECT_LE(std::abs(now.left - 2 * designed.left), 1);
        EXPECT_LE(std::abs(now.top - 2 * designed.top), 1);
        EXPECT_LE(std::abs(now.right - now.left - 2 * designed.width), 1);
        EXPECT_LE(std::abs(now.bottom - now.top - 2 * designed.height), 1);
        // Hidden controls are laid out like the others and stay hidden.
        EXPECT_EQ(tree.isVisible(controls[i]), !designed.hidden);
    }
}

TEST_F(DesignedWindow, nestedWindowIsLaidOutAgainstItsParentsClientAreaBeforeTheParentMoves) {
    registry.registerWindow(main);
    const WindowHandle classList = controls[8];
    const WindowHandle header = headers[1];

    // Registered after its list, so laid out first: against the list's client area of 412 × 396.
    tree.resizeClient(main, 2 * kClientWidth, 2 * kClientHeight);
    // The list's client area was still 412 × 396 when the header was placed, so the header kept
    // its size.
    EXPECT_EQ(tree.placement(header), (Rect{0, 0, 412, 24}));
    // The list itself has grown to 832 × 800, less 4 pixels of border in each dimension.
    EXPECT_EQ(tree.clientRect(classList), (Rect{0, 0, 828, 796}));

    // The next size message catches up with the list's new client area.
    tree.resizeClient(main, 2 * kClientWidth, 2 * kClientHeight);
    // The height is 796 × 24 ÷ 396 = 48.24, truncated to 48.
    EXPECT_EQ(tree.placement(header), (Rect{0, 0, 828, 48}));
}

TEST_F(DesignedWindow, destroyedControlIsDroppedAtTheNextResizeAndTheOthersAreLaidOutAsBefore) {
    registry.registerWindow(main);
    const std::vector<WindowHandle> registeredBefore = registry.registeredWindows();
    const std::vector<LayoutRecord> recordsBefore = registry.layoutRecords();
    const WindowHandle classList = controls[8];
    const WindowHandle classHeader = headers[1];

    // Destroying the list takes its header along, so two registered windows are gone.
    tree.destroy(classList);
    EXPECT_EQ(registry.registeredWindows().size(), registeredBefore.size());  // still there until a resize

    tree.resizeClient(main, 1500, 700);
    std::vector<WindowHandle> expected = registeredBefore;
    std::erase(expected, classList);
    std::erase(expected, classHeader);
    // Must hold before the loop below, which uses positions in the expected list to index the
    // records.
    ASSERT_EQ(registry.registeredWindows(), expected);
    // Each remaining window kept its own record.
    for (std::size_t position = 0; position < expected.size(); ++position) {
        const auto before = std::find(registeredBefore.begin(), registeredBefore.end(), expected[position]);
        // Dropping a window without its record, or the other way round, would shift the later
        // windows onto their neighbours' ratios.
        EXPECT_EQ(registry.layoutRecords()[position],
                  recordsBefore[static_cast<std::size_t>(before - registeredBefore.begin())]);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == classList) {
            continue;
        }
        const DesignedControl& designed = kMainWindowControls[i];
        SCOPED_TRACE(designed.name);
        const Rect now = tree.placement(controls[i]);
        // Still computed from the design size, so neither the destruction nor the cleaning up has
        // changed the ratios of the survivors.
        EXPECT_EQ(now.left, truncatedProduct(1500, designed.left, kClientWidth));
        EXPECT_EQ(now.top, truncatedProduct(700, designed.top, kClientHeight));
    }
}

TEST_F(DesignedWindow, aHundredResizesLeaveOneEntryPerWindowAndOneSubclassedEntry) {
    registry.registerWindow(main);
    const std::vector<LayoutRecord> recordsBefore = registry.layoutRecords();

    for (int i = 1; i <= 100; ++i) {
        // Client sizes run from 513 × 307 to 1800 × 1000, and the fixture's hook registers the
        // window again at each of them.
        tree.resizeClient(main, 500 + 13 * i, 300 + 7 * i);
    }

    const auto& registered = registry.registeredWindows();
    // 21 controls and 3 headers make 24 entries.
    EXPECT_EQ(registered.size(), allInside().size());
    // A set drops duplicates, so equal sizes mean that no window was entered twice.
    EXPECT_EQ(std::set<WindowHandle>(registered.begin(), registered.end()).size(), registered.size());
    EXPECT_EQ(registry.layoutRecords(), recordsBefore);  // ratios never touched
    EXPECT_EQ(registry.subclassedWindows(), std::vector<WindowHandle>{main});
    EXPECT_EQ(registry.savedProcedureCount(), 1u);
    EXPECT_EQ(tree.replaceCount(), 1);
}

TEST_F(DesignedWindow, windowAppearingLaterIsMeasuredAsItStandsAtTheNextRegistration) {
    registry.registerWindow(main);
    tree.resizeClient(main, 2 * kClientWidth, 2 * kClientHeight);

    // Created at 100, 200 in the doubled window; the size-changed handler of the next resize takes it in.
    const WindowHandle late = tree.createChild(main, 100, 200, 300, 40);
    // The layout comes before the hook, so the late window isn't moved by this message. It is then
    // measured at 100, 200 against the client area of 2192 × 1054.
    tree.resizeClient(main, 2 * kClientWidth, 2 * kClientHeight);
    // Windows found later go to the end, behind those already registered.
    EXPECT_EQ(registry.registeredWindows().back(), late);
    const LayoutRecord record = registry.layoutRecords().back();
    EXPECT_EQ(record.leftRatio, 100.0 / 2192.0);
    EXPECT_EQ(record.topRatio, 200.0 / 1054.0);

    tree.resizeClient(main, kClientWidth, kClientHeight);
    // Going back to the design size halves the late window, because its own reference is the
    // doubled client area rather than the design.
    const int left = truncatedProduct(kClientWidth, 100, 2192);
    const int top = truncatedProduct(kClientHeight, 200, 1054);
    EXPECT_EQ(tree.placement(late), (Rect{left, top, left + truncatedProduct(kClientWidth, 300, 2192),
                                          top + truncatedProduct(kClientHeight, 40, 1054)}));
}

TEST_F(DesignedWindow, minimisingAndRestoringPutsEveryControlBack) {
    registry.registerWindow(main);
    // Compares against a placement that already went through the layout, since truncation may
    // shift a control from its designed place even at the design size.
    tree.resizeClient(main, 1300, 700);
    std::vector<Rect> before;
    for (const WindowHandle control : controls) {
        before.push_back(tree.placement(control));
    }

    // With an empty client area all products are 0. The hook also registers the window again at
    // this moment, and the records have to survive that, or restoring would have nothing to scale
    // from.
    tree.resizeClient(main, 0, 0, kSizeMinimized);
    for (const WindowHandle control : controls) {
        const Rect now = tree.placement(control);
        EXPECT_EQ(now, (Rect{0, 0, 0, 0}));
    }

    tree.resizeClient(main, 1300, 700, kSizeRestored);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(kMainWindowControls[i].name);
        // The same ratios and the same client size give identical products, so no tolerance is
        // needed.
        EXPECT_EQ(tree.placement(controls[i]), before[i]);
    }
}

TEST_F(DesignedWindow, stackingOrderFoundAtRegistrationIsRestoredAfterAResize) {
    registry.registerWindow(main);
    // Taken straight after registration, so it is the order the registry has seen.
    const std::vector<WindowHandle> found = tree.childrenTopFirst(main);

    // The division list and the staging list overlap; shuffle the order.
    tree.sendToBottom(controls[11]);  // staging list
    tree.sendToBottom(controls.back());
    tree.sendToBottom(controls[0]);
    // Makes sure the shuffle had an effect; otherwise the final comparison would pass without
    // proving anything.
    ASSERT_NE(tree.childrenTopFirst(main), found);

    tree.resizeClient(main, 1200, 600);
    // In the tree, setWindowPos lifts a window above its siblings. The old order therefore comes
    // back only when the windows are placed from the bottom up, the topmost one last.
    EXPECT_EQ(tree.childrenTopFirst(main), found);
}

TEST_F(DesignedWindow, replacedProcedureReceivesEveryMessageAndSeesTheLayoutDoneOnSize) {
    registry.registerWindow(main);
    const WindowHandle statusLine = controls[10];
    Rect statusLineOnSize;
    // Takes the place of the fixture's hook, so no registration happens during these messages. It
    // notes where the status line stands when the size message arrives, and returns a value that
    // differs from the tree's default of 0.
    tree.setOwnProcedureHook([&](const Received& got) -> LResult {
        if (got.message == kWmSize) {
            statusLineOnSize = tree.placement(statusLine);
        }
        return 0x77;
    });

    // The replaced procedure's result has to come back to the sender, for a size message as well
    // as for the others.
    EXPECT_EQ(tree.sendMessage(main, kWmLButtonDown, 1, 0x00200010), 0x77);
    EXPECT_EQ(tree.resizeClient(main, 548, 263), 0x77);
    EXPECT_EQ(tree.sendMessage(main, 0x0010, 0, 0), 0x77);

    const std::vector<Received>& received = tree.received();
    // Placing the controls sends no messages in the tree, so just the three sent here are logged.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].message, kWmLButtonDown);
    EXPECT_EQ(received[0].first, 1u);
    EXPECT_EQ(received[0].second, 0x00200010);
    EXPECT_EQ(received[1].message, kWmSize);
    EXPECT_EQ(received[1].first, kSizeRestored);
    // The message carries the client size, not the outer size with the frame.
    EXPECT_EQ(received[1].second, sizeParam(548, 263));
    EXPECT_EQ(received[2].message, 0x0010u);
    for (const Received& got : received) {
        EXPECT_EQ(got.window, main);
    }
    // Already at its new place when the replaced procedure got the size message.
    const int left = truncatedProduct(548, 8, kClientWidth);
    const int top = truncatedProduct(263, 511, kClientHeight);
    EXPECT_EQ(statusLineOnSize, (Rect{left, top, left + truncatedProduct(548, 1088, kClientWidth),
                                      top + truncatedProduct(263, 16, kClientHeight)}));
    // 263 × 16 ÷ 527 is just under 8, and truncation takes it down to 7.
    EXPECT_EQ(statusLineOnSize.bottom - statusLineOnSize.top, 7);  // 7.98
}

TEST_F(DesignedWindow, cleanUpFreesTheListsAndGivesTheReplacedProcedureBack) {
    registry.registerWindow(main);
    registry.cleanUp();

    EXPECT_TRUE(registry.registeredWindows().empty());
    EXPECT_TRUE(registry.layoutRecords().empty());
    EXPECT_TRUE(registry.subclassedWindows().empty());
    EXPECT_EQ(registry.savedProcedureCount(), 0u);

    // Without this the fixture's hook would register the window again during the resize below.
    tree.setOwnProcedureHook({});
    const int moves = tree.setWindowPosCount();
    tree.resizeClient(main, 2000, 1000);
    // An unchanged count of moves shows that the layout no longer runs, whatever the placements
    // are.
    EXPECT_EQ(tree.setWindowPosCount(), moves);
    // The message arrives once, straight at the tree's own procedure.
    ASSERT_EQ(tree.received().size(), 1u);
    EXPECT_EQ(tree.received()[0].message, kWmSize);
}

TEST(LayoutRegistry, windowsOutliveTheRegistryWithoutReachingIt) {
    WindowTree tree;
    const WindowHandle main = tree.createTopLevel(0, 0, 400, 300);
    const WindowHandle child = tree.createChild(main, 40, 30, 100, 100);
    auto registry = std::make_unique<LayoutRegistry>(tree);
    registry->registerWindow(main);
    // Destroys the registry while the window lives on. The window must no longer lead to the
    // registry afterwards, or the next message would call into a destroyed object.
    registry.reset();

    tree.resizeClient(main, 800, 600);
    // The client area has doubled, yet the child stays at its original 100 × 100 pixels because
    // nothing lays it out any more.
    EXPECT_EQ(tree.placement(child), (Rect{40, 30, 140, 130}));
    EXPECT_EQ(tree.received().size(), 1u);
}

// Products of the registered ratios with a new client size, truncated toward zero.
struct TruncationCase {
    const char* name;
    int registeredClientWidth;
    int registeredClientHeight;
    Rect placed;  // in the client area at registration
    int clientWidth;
    int clientHeight;
    // Right and bottom are the truncated left and top plus the truncated width and height, not
    // scaled edges. In the first case 333 + 222 gives 555, where scaling the right edge 5 by 111.3
    // would give 556.
    Rect expected;
};

// gtest finds this overload by argument lookup and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const TruncationCase& c, std::ostream* out) { *out << c.name; }

class Truncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(Truncation, productIsTruncatedTowardZero) {
    const TruncationCase& c = GetParam();
    WindowTree tree;
    LayoutRegistry registry{tree};
    // Created without borders, so outer size and client size are the same.
    const WindowHandle main = tree.createTopLevel(0, 0, c.registeredClientWidth, c.registeredClientHeight);
    const WindowHandle child = tree.createChild(main, c.placed.left, c.placed.top, c.placed.right - c.placed.left,
                                                c.placed.bottom - c.placed.top);
    registry.registerWindow(main);

    tree.resizeClient(main, c.clientWidth, c.clientHeight);
    EXPECT_EQ(tree.placement(child), c.expected);
}

// The function at the end names each test after its case, so case names must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    LayoutRegistry, Truncation,
    ::testing::Values(
        // 333.9, 415.2, 222.6 and 726.6 (3 and 4 tenths of 1113 and 1038, …).
        TruncationCase{"fractionsAreDropped", 10, 10, Rect{3, 4, 5, 11}, 1113, 1038, Rect{333, 415, 555, 1141}},
        // −333.9 and −415.2 become −333 and −415, not −334 and −416.
        TruncationCase{"negativeEdgesMoveTowardZero", 10, 10, Rect{-3, -4, -1, 3}, 1113, 1038,
                       Rect{-333, -415, -111, 311}},
        // 59 ÷ 1096 × 1096 is 58.99999999999999 in double precision.
        TruncationCase{"unchangedSizeMovesLeftEdge59To58", 1096, 527, Rect{59, 0, 1155, 527}, 1096, 527,
                       Rect{58, 0, 1154, 527}},
        // Doubling is exact in binary, so the shortfall doubles with it: 117.99999999999999.
        TruncationCase{"doubledLeftEdge59Gives117", 1096, 527, Rect{59, 0, 1155, 527}, 2192, 1054,
                       Rect{117, 0, 2309, 1054}}),
    [](const ::testing::TestParamInfo<TruncationCase>& row) { return std::string(row.param.name); });

TEST(LayoutRegistry, comboBoxKeepsItsHeightInPixelsWhileItsEdgesAndWidthScale) {
    WindowTree tree;
    LayoutRegistry registry{tree};
    const WindowHandle main = tree.createTopLevel(0, 0, 400, 200);
    const WindowHandle group = tree.createChild(main, 20, 20, 200, 100);
    // The last argument marks the window as a combo box; the empty braces before it mean no
    // border.
    const WindowHandle combo = tree.createChild(group, 10, 40, 120, 24, {}, true);
    const WindowHandle edit = tree.createChild(group, 10, 70, 120, 24);
    registry.registerWindow(main);

    // The edit was created after the combo box and so lies above it, which puts it first among the
    // group's children.
    ASSERT_EQ(registry.registeredWindows(), (std::vector<WindowHandle>{group, edit, combo}));
    EXPECT_EQ(registry.layoutRecords()[1].fixedHeight, 0);
    EXPECT_EQ(registry.layoutRecords()[2].fixedHeight, 1);
    // For a fixed height this field holds the height in pixels, 24, and not a share of the
    // parent's height.
    EXPECT_EQ(registry.layoutRecords()[2].heightRatio, 24.0);

    // Twice: the first size message lays out the group's children against its old client area.
    tree.resizeClient(main, 800, 400);
    tree.resizeClient(main, 800, 400);
    EXPECT_EQ(tree.placement(group), (Rect{40, 40, 440, 240}));
    // Left, top and width double to 20, 80 and 240, while the height stays 24, so the bottom is
    // 104. The edit of the same design grows to 48.
    EXPECT_EQ(tree.placement(combo), (Rect{20, 80, 260, 104}));
    EXPECT_EQ(tree.placement(edit), (Rect{20, 140, 260, 188}));

    tree.resizeClient(main, 200, 100);
    tree.resizeClient(main, 200, 100);
    // At half the original size the width is 60 and the height still 24: fixed means fixed in both
    // directions.
    EXPECT_EQ(tree.placement(combo), (Rect{5, 20, 65, 44}));
}

TEST(LayoutRegistry, parentWithEmptyClientAreaLeavesRecordsUnfilledUntilALaterRegistration) {
    WindowTree tree;
    LayoutRegistry registry{tree};
    const WindowHandle main = tree.createTopLevel(0, 0, 0, 0);  // registered while minimised
    const WindowHandle child = tree.createChild(main, 10, 20, 30, 40);
    registry.registerWindow(main);

    ASSERT_EQ(registry.layoutRecords().size(), 1u);
    // Ratios of an empty client area would need a division by zero, so the record keeps its
    // default values. It is still entered, which keeps windows and records in step.
    EXPECT_EQ(registry.layoutRecords()[0], LayoutRecord{});
    // The procedure is replaced even though nothing could be measured.
    EXPECT_EQ(registry.subclassedWindows(), std::vector<WindowHandle>{main});

    tree.resizeClient(main, 100, 200);  // nothing is laid out from an unfilled record
    EXPECT_EQ(tree.placement(child), (Rect{10, 20, 40, 60}));

    // No hook registers in this test, so the call is made by hand. It fills the record from the
    // child's unmoved place: 10 ÷ 100 = 0.1.
    registry.registerWindow(main);
    EXPECT_EQ(registry.layoutRecords()[0].leftRatio, 0.1);
    EXPECT_EQ(registry.layoutRecords()[0].owner, main);
    tree.resizeClient(main, 200, 400);
    EXPECT_EQ(tree.placement(child), (Rect{20, 40, 80, 120}));
}

TEST(LayoutRegistry, eachTopLevelWindowLaysOutOnlyItsOwnRecords) {
    WindowTree tree;
    LayoutRegistry registry{tree};
    const WindowHandle first = tree.createTopLevel(0, 0, 100, 100);
    const WindowHandle firstChild = tree.createChild(first, 10, 10, 50, 50);
    const WindowHandle second = tree.createTopLevel(200, 0, 100, 100);
    const WindowHandle secondChild = tree.createChild(second, 20, 20, 50, 50);
    registry.registerWindow(first);
    registry.registerWindow(second);
    EXPECT_EQ(registry.subclassedWindows(), (std::vector<WindowHandle>{first, second}));

    // Both windows share one pair of lists, so the owner in each record has to decide what is laid
    // out.
    tree.resizeClient(second, 200, 200);
    EXPECT_EQ(tree.placement(firstChild), (Rect{10, 10, 60, 60}));
    EXPECT_EQ(tree.placement(secondChild), (Rect{40, 40, 140, 140}));
    ASSERT_EQ(tree.received().size(), 1u);
    EXPECT_EQ(tree.received()[0].window, second);
}

TEST(LayoutRegistry, replacedProcedureMayRegisterAgainWhileTheLayoutIsUnderWay) {
    WindowTree tree;
    LayoutRegistry registry{tree};
    const WindowHandle main = tree.createTopLevel(0, 0, 100, 100);
    tree.createChild(main, 10, 10, 50, 50);
    std::vector<WindowHandle> others;
    // Every size message grows both pairs of lists from inside the replaced procedure.
    tree.setOwnProcedureHook([&](const Received& got) -> LResult {
        if (got.window == main && got.message == kWmSize) {
            // Each size message adds one top-level window with a child, and one more child to the
            // main window.
            others.push_back(tree.createTopLevel(0, 0, 50, 50));
            tree.createChild(others.back(), 1, 1, 10, 10);
            tree.createChild(main, 5, 5, 5, 5);
            // The registry's handling of the size message is still in progress here. Adding
            // entries can move the lists in memory, so nothing it uses afterwards may point into
            // them.
            registry.registerWindow(others.back());
            registry.registerWindow(main);
        }
        return 1;
    });
    registry.registerWindow(main);

    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(tree.resizeClient(main, 100 + i, 100 + i), 1);
    }
    // The main window and the 20 added by the messages.
    EXPECT_EQ(registry.subclassedWindows().size(), 21u);
    // One child from the start, 20 more in the main window and one in each of the 20 other
    // windows.
    EXPECT_EQ(registry.registeredWindows().size(), 1u + 20u + 20u);
    EXPECT_EQ(registry.layoutRecords().size(), registry.registeredWindows().size());
    // The tree's own procedure compares its captured handle after the hook returns, so this also
    // checks that it lived through the nested registrations.
    EXPECT_EQ(tree.misdelivered(), 0);
}

TEST(LayoutRegistry, registeringNoWindowOrADestroyedOneChangesNothing) {
    WindowTree tree;
    LayoutRegistry registry{tree};
    const WindowHandle gone = tree.createTopLevel(0, 0, 100, 100);
    tree.destroy(gone);

    registry.registerWindow(kNoWindow);
    registry.registerWindow(gone);
    EXPECT_TRUE(registry.registeredWindows().empty());
    EXPECT_TRUE(registry.subclassedWindows().empty());
    // The procedure of a window that doesn't exist must not even be asked for successfully, so the
    // count stays at 0.
    EXPECT_EQ(tree.replaceCount(), 0);
}

}  // namespace
}  // namespace quorvel::layout
