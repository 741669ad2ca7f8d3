/*
 * Shows one class of the last division in the window's class list, and fills lists for the exports
 * by the same route. The choice command hands the typed class to showClass, which checks it and
 * leaves it in the class-number box, where the view command reads it. loadStudentsWhere does the
 * work for all of them: it opens the division table, copies the matching records, closes the table
 * and sorts the list. An import since the last division makes the commands refuse, while the
 * loading functions do not check for it.
 */
#include "export/ClassView.h"

#include <cmath>

#include "text/Convert.h"
#include "text/Gb18030.h"
#include "ui/ReportSort.h"

namespace quorvel::exporting {
core::Outcome runClassChoiceCommand(core::CommandContext& context) {
    if (context.window.rosterImportedSinceDivision) {
        return core::refuse(context, core::reimportedRosterMessage());  // before asking for a class
    }
    const std::string prompt = text::gbk("请输入要查看的班级（整数）");
    return showClass(context, context.desktop.inputBox(prompt, prompt, "2", true));
}

core::Outcome showClass(core::CommandContext& context, const std::optional<std::string>& typedClass) {
    auto& window = context.window;
    if (window.rosterImportedSinceDivision) {
        return core::refuse(context, core::reimportedRosterMessage());
    }
    // A cancel becomes 0, which fails the range check below and so ends like a number out of
    // range.
    const std::int32_t entered = typedClass ? text::toInteger(*typedClass) : 0;
    // runViewCommand takes the class from this box, so it has to be set before the call.
    window.classNumberBox.setText(text::fromInteger(entered));
    if (entered >= 1 && entered <= window.classCount) {
        return runViewCommand(context);
    }
    const std::string refusal = text::gbk("您输入的班级数字超出了分班范围！");
    context.desktop.messageBox(refusal, ui::defaultMessageTitle(), ui::MessageButtons::Ok);
    window.classNumberBox.setText({});
    // Rows are not removed under a running sort; the refusal is returned either way.
    if (!window.classList.isBusy()) {
        window.classList.deleteAllRows();
    }
    return core::Outcome::refused(refusal);
}

// The class field is read as a floating-point number, so it is compared with a tolerance:
// 2.00000001 counts as class 2, 2.1 does not.
core::Outcome loadClassList(core::CommandContext& context, ui::ReportList& list, double classNumber) {
    return loadStudentsWhere(context, list, [classNumber](double number) { return std::fabs(number - classNumber) <= 1e-7; });
}

core::Outcome loadStudentsWhere(core::CommandContext& context, ui::ReportList& list,
                                const std::function<bool(double classNumber)>& belongs) {
    auto& store = context.store;
    const bool opened = store.open(context.paths.division());
    // Cleared whether or not the table opened, so that a failure cannot leave an earlier class on
    // show.
    list.deleteAllRows();
    if (!opened) {
        // Never show the records of another table.
        return core::Outcome::failed(
            {context.paths.division(), text::gbk("读取分班表"), text::gbk("班级列表已清空。"), store.lastError(), {}, {}});
    }
    // Field 7 is the record's class number.
    const auto inClass = [&] { return belongs(tables::fieldNumber(store.read(7))); };
    store.goToFirst();
    // `row` rises only with a match, so the rows are numbered without gaps, in table order until
    // the sort.
    for (int row = 0; store.find(inClass); ++row) {
        list.insertRow(row);
        for (int field = 1; field <= 7; ++field) {
            list.setCellText(row, field - 1, tables::fieldText(store.read(field)));
        }
        // Moves past the record just copied; otherwise the next find would stop at it again.
        store.skip();
    }
    // Closed before the sort, which is given the desktop and may let other commands run through
    // the event pump.
    store.close();
    if (list.rowCount() >= 1) {
        // Column 5, counted from 0, is field 6, the total; it is compared as a number, so that 98
        // does not come before 612 as it would in a descending text sort.
        ui::reportSort(
            list, 5,
            ui::SortOptions{.ascending = false, .caseSensitive = std::nullopt, .sortKind = ui::SortKind::Integer},
            context.desktop);
    }
    return core::Outcome::done();
}

core::Outcome runViewCommand(core::CommandContext& context) {
    auto& list = context.window.classList;
    if (list.isBusy()) {
        return core::Outcome::refused();  // a sort of the class list is under way (reached through the event pump)
    }
    if (context.window.rosterImportedSinceDivision) {
        return core::refuse(context, core::reimportedRosterMessage());
    }
    // The number is not checked against the class count here: a class beyond it lists whatever
    // records carry that number, or nothing.
    return loadClassList(context, list, text::toNumber(context.window.classNumberBox.text()));
}

}  // namespace quorvel::exporting
