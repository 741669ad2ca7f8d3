#pragma once
// libxlsxwriter, loaded the first time a workbook with charts is written (workbooks without charts are
// written by our own package writer). See LateLibraries.h for why it is not linked.

#include <xlsxwriter.h>

#include <string>

#include "platform/libraries/LateLibraries.h"

namespace quorvel::libxlsxwriter {

// Every libxlsxwriter function the program calls. Adding a call means adding its name here.
// clang-format off
#define QUORVEL_LIBXLSXWRITER_FUNCTIONS(X) \
    X(workbook_new_opt) \
    X(workbook_add_format) \
    X(workbook_add_worksheet) \
    X(workbook_add_chart) \
    X(workbook_close) \
    X(format_set_num_format) \
    X(worksheet_write_string) \
    X(worksheet_write_number) \
    X(worksheet_write_blank) \
    X(worksheet_insert_chart) \
    X(chart_add_series) \
    X(chart_series_set_categories) \
    X(chart_series_set_values) \
    X(chart_series_set_name) \
    X(chart_title_set_name) \
    X(chart_axis_set_name) \
    X(chart_legend_set_position) \
    X(lxw_strerror)
// clang-format on

// Pointers to the functions, named as the functions themselves: x.workbook_close(workbook).
struct Functions {
#define QUORVEL_LIBXLSXWRITER_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_LIBXLSXWRITER_FUNCTIONS(QUORVEL_LIBXLSXWRITER_MEMBER)
#undef QUORVEL_LIBXLSXWRITER_MEMBER
};

using Library = libraries::Loaded<Functions>;

// libxlsxwriter.so.4 (Linux), libxlsxwriter.dll (Windows).
std::string systemLibraryName();

// Loads the library by that file name and resolves every function; each call loads anew (the test seam).
Library load(const std::string& name);

// load(systemLibraryName()), done once for the whole program on its first call, safely from any thread;
// every later call returns the same outcome, a failure included.
const Library& systemLibrary();

}  // namespace quorvel::libxlsxwriter
