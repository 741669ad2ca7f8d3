#pragma once
// cairo and pango, loaded when a PDF is first drawn instead of when the program starts.
//
// Linked normally, cairo and pango bring some forty shared libraries with them (glib, harfbuzz,
// fontconfig, freetype, pixman, X11, xcb, …), and mapping and relocating them is most of what the batch
// command line spends before it does anything. Only the printable class lists need them, so the programs
// do not link them at all: the first PDF loads the four libraries below by their sonames (DLL names on
// Windows) and takes the functions the PDF writer calls from them.
//
// The headers are still included, for the types and for each function's exact signature
// (decltype(&cairo_create) and so on), so a call through Functions is checked as a direct call would be.
//
// Libraries that loaded completely stay loaded until the program ends (pango and fontconfig keep caches
// that must not disappear under them); when any library or function is missing, the ones this attempt
// opened are closed again and nothing is called (see LateLibraries.h).

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "platform/libraries/LateLibraries.h"

namespace quorvel::pdf {

// Every function the PDF writer calls, by library. Adding a call there means adding its name here.
// clang-format off
#define QUORVEL_PDF_CAIRO_FUNCTIONS(X) \
    X(cairo_pdf_surface_create_for_stream) \
    X(cairo_pdf_surface_set_metadata) \
    X(cairo_surface_finish) \
    X(cairo_surface_status) \
    X(cairo_surface_destroy) \
    X(cairo_create) \
    X(cairo_status) \
    X(cairo_destroy) \
    X(cairo_status_to_string) \
    X(cairo_show_page) \
    X(cairo_set_source_rgb) \
    X(cairo_set_line_width) \
    X(cairo_rectangle) \
    X(cairo_fill) \
    X(cairo_move_to) \
    X(cairo_line_to) \
    X(cairo_stroke)
#define QUORVEL_PDF_PANGO_FUNCTIONS(X) \
    X(pango_font_map_create_context) \
    X(pango_layout_new) \
    X(pango_layout_set_font_description) \
    X(pango_layout_set_width) \
    X(pango_layout_set_ellipsize) \
    X(pango_layout_set_alignment) \
    X(pango_layout_set_text) \
    X(pango_font_description_from_string) \
    X(pango_font_description_set_absolute_size) \
    X(pango_font_description_set_weight) \
    X(pango_font_description_free)
#define QUORVEL_PDF_PANGOCAIRO_FUNCTIONS(X) \
    X(pango_cairo_font_map_new) \
    X(pango_cairo_update_context) \
    X(pango_cairo_show_layout)
#define QUORVEL_PDF_GOBJECT_FUNCTIONS(X) \
    X(g_object_unref)
// clang-format on

// Pointers to the functions, named as the functions themselves: f.cairo_create(surface).
struct Functions {
#define QUORVEL_PDF_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_PDF_CAIRO_FUNCTIONS(QUORVEL_PDF_MEMBER)
    QUORVEL_PDF_PANGO_FUNCTIONS(QUORVEL_PDF_MEMBER)
    QUORVEL_PDF_PANGOCAIRO_FUNCTIONS(QUORVEL_PDF_MEMBER)
    QUORVEL_PDF_GOBJECT_FUNCTIONS(QUORVEL_PDF_MEMBER)
#undef QUORVEL_PDF_MEMBER
};

// The file names the libraries are loaded by: sonames on Linux, the usual DLL names on Windows. The
// system's loader looks for them where it always does.
struct LibraryNames {
    std::string cairo;
    std::string pango;
    std::string pangoCairo;
    std::string gobject;
};

// libcairo.so.2, libpango-1.0.so.0, libpangocairo-1.0.so.0, libgobject-2.0.so.0 (Linux);
// libcairo-2.dll, libpango-1.0-0.dll, libpangocairo-1.0-0.dll, libgobject-2.0-0.dll (Windows).
LibraryNames systemLibraryNames();

// The outcome of loading: the functions, or what was missing (see libraries::Missing).
struct Libraries : libraries::Loaded<Functions> {};

// A sentence in Chinese (UTF-8) naming the library or function that is missing. Empty when loaded.
std::string describe(const Libraries& libraries);

// Loads the libraries named and resolves every function, in the order the names are listed; stops at
// the first library or function missing. Each call loads anew (the test seam: names that do not
// exist, or a library that lacks the functions).
Libraries load(const LibraryNames& names);

// load(systemLibraryNames()), done once for the whole program on its first call, safely from any thread;
// every later call returns the same outcome, a failure included.
const Libraries& systemLibraries();

}  // namespace quorvel::pdf
