#pragma once
// Proportional layout: every window inside a registered top-level window keeps its left edge, top
// edge, width and height as the same fractions of its parent's client size whenever the top-level
// window is resized. Combo boxes keep their height in pixels.
//
// The program keeps one LayoutRegistry for its whole run. It holds the four process-wide lists:
//
//   registered windows   every window taken in by a registration, in the order found
//   layout records       the record of the registered window at the same position
//   subclassed windows   every top-level window whose window procedure was replaced
//   saved procedures     the replaced procedure of the subclassed window at the same position
//
// Invariants: the first two lists have the same length, and so have the last two; a handle stands at
// most once among the registered windows and at most once among the subclassed windows; every filled
// record's owner is among the subclassed windows.
//
// Single thread only. The layout procedure may re-enter the registry (the replaced procedure runs
// the size-changed handler, which registers again); it copies what it needs before every call out.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/WindowFunctions.h"

namespace quorvel::layout {

// One per registered window. A new record is all zero; owner stays kNoWindow until the record is
// filled, and a filled record is never measured again.
struct LayoutRecord {
    double leftRatio = 0.0;          // left edge in the parent's client coordinates ÷ parent client width
    double topRatio = 0.0;           // top edge ÷ parent client height
    double widthRatio = 0.0;         // width ÷ parent client width
    double heightRatio = 0.0;        // height ÷ parent client height; the height in pixels when fixedHeight
    WindowHandle owner = kNoWindow;  // the registered top-level window whose resizing lays this out
    std::int32_t fixedHeight = 0;    // 1 for a combo box

    friend bool operator==(const LayoutRecord&, const LayoutRecord&) = default;
};

class LayoutRegistry {
public:
    // windows must outlive the registry: the clean-up uses it.
    explicit LayoutRegistry(WindowFunctions& windows);
    // The end-of-program clean-up (see cleanUp).
    ~LayoutRegistry();

    // The installed layout procedure refers to this object, so it stays where it is.
    LayoutRegistry(const LayoutRegistry&) = delete;
    LayoutRegistry& operator=(const LayoutRegistry&) = delete;

    // Layout registration of the top-level window: takes in, breadth-first, every window inside it
    // that is not registered yet, measures each new record against its parent's client size as it
    // stands now, and replaces the window's procedure by the layout procedure the first time.
    // Repeating it changes nothing unless windows have appeared inside since the last time.
    //
    // A record whose parent has an empty client area (width or height 0) cannot be measured; it is
    // left unfilled, the layout passes it by, and the next registration measures it again.
    void registerWindow(WindowHandle window);

    // End-of-program clean-up: frees the four lists and every record. Each subclassed window that
    // still exists gets its replaced procedure back first, so that no message can reach a layout
    // procedure whose lists are gone. Safe to call more than once.
    void cleanUp();

    const std::vector<WindowHandle>& registeredWindows() const { return m_registered; }
    const std::vector<LayoutRecord>& layoutRecords() const { return m_records; }
    const std::vector<WindowHandle>& subclassedWindows() const { return m_subclassed; }
    std::size_t savedProcedureCount() const { return m_savedProcedures.size(); }

private:
    // The window procedure installed on every subclassed window: on kWmSize lays out the records that
    // window owns (dropping destroyed windows), then hands every message to the replaced procedure.
    LResult layoutProcedure(WindowHandle window, MessageId message, WParam first, LParam second);
    void layOut(WindowHandle owner);
    void fillRecord(std::size_t position, WindowHandle owner);

    WindowFunctions& m_windows;
    std::vector<WindowHandle> m_registered;
    std::vector<LayoutRecord> m_records;
    std::vector<WindowHandle> m_subclassed;
    std::vector<WindowProcedure> m_savedProcedures;
};

}  // namespace quorvel::layout
