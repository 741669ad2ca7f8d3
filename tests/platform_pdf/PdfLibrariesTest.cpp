// The run-time loading of cairo and pango: on this system every function is found; with a library that
// is not there, or one that lacks the functions, the outcome names what is missing and holds no
// functions at all. Only when the build draws with cairo (QUORVEL_PDF_BACKEND=cairo).

#ifdef QUORVEL_PDF_CAIRO

#include <gtest/gtest.h>

#include <string>

#include "platform/pdf/PdfLibraries.h"

namespace quorvel::pdf {
namespace {

constexpr const char* kAbsent = "libquorvel-absent.so.0";

TEST(PdfLibraries, theSystemLibrariesGiveEveryFunctionAndAreLoadedOnce) {
    const Libraries& libraries = systemLibraries();
    ASSERT_TRUE(libraries.ok()) << describe(libraries);
    EXPECT_EQ(describe(libraries), "");
    const Functions& f = *libraries.functions;
#define EXPECT_LOADED(name) EXPECT_NE(f.name, nullptr) << #name;
    QUORVEL_PDF_CAIRO_FUNCTIONS(EXPECT_LOADED)
    QUORVEL_PDF_PANGO_FUNCTIONS(EXPECT_LOADED)
    QUORVEL_PDF_PANGOCAIRO_FUNCTIONS(EXPECT_LOADED)
    QUORVEL_PDF_GOBJECT_FUNCTIONS(EXPECT_LOADED)
#undef EXPECT_LOADED
    EXPECT_EQ(&systemLibraries(), &libraries);
    // The functions work: cairo's own text for a status.
    EXPECT_STREQ(f.cairo_status_to_string(CAIRO_STATUS_NO_MEMORY), "out of memory");
}

struct MissingCase {
    const char* name;
    LibraryNames (*names)();
    const char* library;  // named in the outcome
    const char* symbol;   // empty when the library itself is missing
};

LibraryNames withCairo(const std::string& file) {
    LibraryNames names = systemLibraryNames();
    names.cairo = file;
    return names;
}

class PdfLibrariesMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(PdfLibrariesMissing, nameWhatIsMissingAndGiveNoFunctions) {
    const MissingCase& param = GetParam();
    const Libraries libraries = load(param.names());
    EXPECT_FALSE(libraries.ok());
    EXPECT_FALSE(libraries.functions.has_value());
    EXPECT_EQ(libraries.library, param.library);
    EXPECT_EQ(libraries.symbol, param.symbol);
    const std::string text = describe(libraries);
    EXPECT_NE(text.find(param.library), std::string::npos) << text;
    if (*param.symbol != '\0') {
        EXPECT_EQ(text, "程序库 " + std::string(param.library) + " 中没有函数 " + param.symbol);
    } else {
        EXPECT_EQ(text.rfind("无法载入程序库 " + std::string(param.library), 0), 0u) << text;
        EXPECT_FALSE(libraries.system.empty()) << "the loader's own reason";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfLibrariesMissing,
    ::testing::Values(MissingCase{"cairoAbsent", [] { return withCairo(kAbsent); }, kAbsent, ""},
                      MissingCase{"pangoAbsent",
                                  [] {
                                      LibraryNames names = systemLibraryNames();
                                      names.pango = kAbsent;
                                      return names;
                                  },
                                  kAbsent, ""},
                      MissingCase{"pangoCairoAbsent",
                                  [] {
                                      LibraryNames names = systemLibraryNames();
                                      names.pangoCairo = kAbsent;
                                      return names;
                                  },
                                  kAbsent, ""},
                      // The last library: everything before it loaded, and is given up again.
                      MissingCase{"gobjectAbsent",
                                  [] {
                                      LibraryNames names = systemLibraryNames();
                                      names.gobject = kAbsent;
                                      return names;
                                  },
                                  kAbsent, ""},
                      // A library that is there but is not cairo: its first function is the one reported.
                      MissingCase{"cairoWithoutItsFunctions", [] { return withCairo("libgobject-2.0.so.0"); },
                                  "libgobject-2.0.so.0", "cairo_pdf_surface_create_for_stream"},
                      // pangocairo's functions looked for in pango, which has all of pango's but none of these.
                      MissingCase{"pangoCairoWithoutItsFunctions",
                                  [] {
                                      LibraryNames names = systemLibraryNames();
                                      names.pangoCairo = names.pango;
                                      return names;
                                  },
                                  "libpango-1.0.so.0", "pango_cairo_font_map_new"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quorvel::pdf

#endif  // QUORVEL_PDF_CAIRO
