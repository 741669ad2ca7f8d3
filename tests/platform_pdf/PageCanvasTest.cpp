// The page canvas of the backend this build chose (cairo with pango, or Qt's PDF writer), read back
// with poppler's tools: the pages, their size and the document's title, Chinese text, where text lands
// in its box by its alignment, and a line too long for its box cut with an ellipsis.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/pdf/PageCanvas.h"

namespace quorvel::pdf {
namespace {

constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

bool popplerInstalled() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// The document `draw` draws, written to a file of its own.
std::filesystem::path drawn(const std::string& name, const std::function<void(PageCanvas&)>& draw) {
    std::string reason;
    const std::optional<std::string> bytes = renderPdf({kA4Width, kA4Height, "画布测试"}, draw, reason);
    EXPECT_TRUE(bytes) << reason;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorvel-canvas-" + std::to_string(::getpid()) + "-" + name + ".pdf");
    std::ofstream(path, std::ios::binary) << bytes.value_or("");
    return path;
}

struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// The words pdftotext finds on the first page, with their boxes in points.
std::vector<Word> words(const std::filesystem::path& pdf) {
    const std::string xml = run("pdftotext -f 1 -l 1 -bbox '" + pdf.string() + "' -");
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> out;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it) {
        out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return out;
}

TEST(PageCanvas, pagesTitleSizeAndChineseTextReadBack) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const auto pdf = drawn("pages", [](PageCanvas& canvas) {
        for (int page = 1; page <= 3; ++page) {
            canvas.setColour(0.86, 0.89, 0.94);
            canvas.fillRectangle(40, 90, 515, 20);
            canvas.setColour(0.55, 0.55, 0.55);
            canvas.setLineWidth(0.8);
            canvas.moveTo(40, 110);
            canvas.lineTo(555, 110);
            canvas.moveTo(40, 90);
            canvas.lineTo(555, 90);
            canvas.stroke();
            canvas.setColour(0.1, 0.1, 0.1);
            canvas.text(40, 40, 515, std::to_string(page) + "班 学生名单", 18, true, Align::Centre);
            canvas.text(40, 92, 515, "王小明　欧阳晓明　张三丰 第" + std::to_string(page) + "页", 9, page == 2,
                        Align::Left);
            canvas.endPage();  // the last page's end adds no empty page
        }
    });
    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           画布测试\n"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+595(\.2\d*)? x 84[12](\.\d+)? pts \(A4\))")))
        << info;
    const std::string text = run("pdftotext '" + pdf.string() + "' -");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << text;
    // Each page's text in the order drawn (Qt leaves out the ideographic spaces' glyphs, which pdftotext
    // then reads as a gap, so the words are looked for one after another).
    std::size_t at = 0;
    for (int page = 1; page <= 3; ++page) {
        for (const std::string& word : {std::to_string(page) + "班 学生名单", std::string("王小明"), std::string("欧阳晓明"),
                                        "张三丰 第" + std::to_string(page) + "页"}) {
            at = text.find(word, at);
            ASSERT_NE(at, std::string::npos) << word << " on page " << page << ":\n" << text;
        }
    }
    const std::string fonts = run("pdffonts '" + pdf.string() + "'");
    std::istringstream lines(fonts);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        const std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
        if (tokens.size() >= 5 && (tokens[tokens.size() - 5] == "yes" || tokens[tokens.size() - 5] == "no")) {
            ++listed;
            EXPECT_EQ(tokens[tokens.size() - 5], "yes") << "embedded: " << line;
        }
    }
    EXPECT_GT(listed, 0) << fonts;
    std::filesystem::remove(pdf);
}

// Text sits in its box as aligned, its top at the box's top, in points from the page's top left.
TEST(PageCanvas, textLandsInItsBoxAsAligned) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const auto pdf = drawn("align", [](PageCanvas& canvas) {
        canvas.setColour(0.1, 0.1, 0.1);
        canvas.text(100, 100, 300, "左对齐", 12, false, Align::Left);
        canvas.text(100, 200, 300, "居中", 12, false, Align::Centre);
        canvas.text(100, 300, 300, "右对齐", 12, false, Align::Right);
        canvas.endPage();
    });
    const std::vector<Word> found = words(pdf);
    ASSERT_EQ(found.size(), 3u);
    constexpr double kNear = 3;  // points
    EXPECT_EQ(found[0].text, "左对齐");
    EXPECT_NEAR(found[0].xMin, 100, kNear);
    EXPECT_NEAR(found[0].xMax, 136, kNear);  // three characters of an em each
    EXPECT_EQ(found[1].text, "居中");
    EXPECT_NEAR((found[1].xMin + found[1].xMax) / 2, 250, kNear);
    EXPECT_EQ(found[2].text, "右对齐");
    EXPECT_NEAR(found[2].xMax, 400, kNear);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i].yMin, 100.0 * static_cast<double>(i + 1), kNear) << found[i].text;
        EXPECT_GT(found[i].yMax, found[i].yMin + 10) << found[i].text;
    }
    std::filesystem::remove(pdf);
}

// A line as wide as its box stays whole; one a character wider is cut so that it ends inside the box (its
// ellipsis drawn; cairo keeps the whole text for copying, Qt the text as cut).
TEST(PageCanvas, aLineTooLongForItsBoxIsCutInsideIt) {
    if (!popplerInstalled()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const auto pdf = drawn("ellipsis", [](PageCanvas& canvas) {
        canvas.setColour(0.1, 0.1, 0.1);
        canvas.text(100, 100, 62, "甲乙丙丁戊", 12, false, Align::Left);    // 60 points in 62
        canvas.text(100, 200, 62, "甲乙丙丁戊己", 12, false, Align::Left);  // 72 points in 62
        canvas.endPage();
    });
    const std::vector<Word> found = words(pdf);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, "甲乙丙丁戊");
    EXPECT_NEAR(found[0].xMax, 160, 1);
    EXPECT_TRUE(found[1].text.starts_with("甲乙丙丁")) << found[1].text;
    EXPECT_LE(found[1].xMax, 162.5) << found[1].text;
    EXPECT_GT(found[1].xMax, 148) << "four characters and the ellipsis: " << found[1].text;
    std::filesystem::remove(pdf);
}

}  // namespace
}  // namespace quorvel::pdf
