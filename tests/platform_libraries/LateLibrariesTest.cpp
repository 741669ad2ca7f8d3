// Loading libzip on first use: on this system every function is found and works; with a library that
// is not there, or one that lacks the functions, the outcome names what is missing and holds no
// functions at all.

#include <gtest/gtest.h>

#include <string>

#include "platform/libraries/Libzip.h"

namespace quorvel::libraries {
namespace {

constexpr const char* kAbsent = "libquorvel-absent.so.0";
// A library that is there but is not libzip: zlib, which libzip itself needs.
#ifdef _WIN32
constexpr const char* kNotLibzip = "zlib1.dll";
#else
constexpr const char* kNotLibzip = "libz.so.1";
#endif

TEST(LateLibraries, theSystemLibrariesGiveEveryFunctionAndAreLoadedOnce) {
    const libzip::Library& zip = libzip::systemLibrary();
    ASSERT_TRUE(zip.ok()) << describe(zip);
    EXPECT_EQ(describe(zip), "");
#define EXPECT_LOADED(name) EXPECT_NE(zip.functions->name, nullptr) << #name;
    QUORVEL_LIBZIP_FUNCTIONS(EXPECT_LOADED)
#undef EXPECT_LOADED
    EXPECT_EQ(&libzip::systemLibrary(), &zip);

    // The functions work: the library's own text for an error.
    zip_error_t error;
    zip.functions->zip_error_init(&error);
    EXPECT_STREQ(zip.functions->zip_error_strerror(&error), "No error");
    zip.functions->zip_error_fini(&error);
}

struct MissingCase {
    const char* name;
    Missing (*load)();
    const char* library;  // named in the outcome
    const char* symbol;   // empty when the library itself is missing
};

class LateLibrariesMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(LateLibrariesMissing, nameWhatIsMissingAndGiveNoFunctions) {
    const MissingCase& param = GetParam();
    const Missing missing = param.load();
    EXPECT_EQ(missing.library, param.library);
    EXPECT_EQ(missing.symbol, param.symbol);
    const std::string text = describe(missing);
    if (*param.symbol != '\0') {
        EXPECT_EQ(text, "程序库 " + std::string(param.library) + " 中没有函数 " + param.symbol);
    } else {
        EXPECT_EQ(text.rfind("无法载入程序库 " + std::string(param.library) + "（", 0), 0u) << text;
        EXPECT_FALSE(missing.system.empty()) << "the loader's own reason";
    }
}

// The outcome without its functions, after checking that it has none.
template <typename Library>
Missing withoutFunctions(const Library& library) {
    EXPECT_FALSE(library.ok());
    EXPECT_FALSE(library.functions.has_value());
    return library;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateLibrariesMissing,
    ::testing::Values(MissingCase{"libzipAbsent", [] { return withoutFunctions(libzip::load(kAbsent)); }, kAbsent, ""},
                      // A library that is there but is not the one wanted: its first function is the one reported.
                      MissingCase{"libzipWithoutItsFunctions",
                                  [] { return withoutFunctions(libzip::load(kNotLibzip)); }, kNotLibzip, "zip_open"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quorvel::libraries
