// The roster template: a title row and 200 made-up students, generated from a fixed seed so that every
// build and every run writes the same bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/write/Biff8Writer.h"
#include "workbook/write/CompoundFile.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {
namespace {

constexpr int kStudents = 200;
constexpr int kBoys = 119;
// 92 sectors of workbook stream make the file 48,640 bytes with its header, FAT and directory sectors.
constexpr std::size_t kTemplateStreamSize = 92 * kSectorSize;

// xorshift32: small, fully specified, the same on every platform (unlike the standard distributions).
class Random {
public:
    explicit Random(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::uint32_t m_state;
};

// Common characters, all in GBK (the roster table stores GBK). Any name they make is invented.
constexpr std::array<std::string_view, 40> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                                        "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                                        "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹",
                                                        "彭", "曾", "肖", "田", "董", "袁", "潘", "蒋", "蔡", "余"};
constexpr std::array<std::string_view, 8> kDoubleSurnames = {"欧阳", "司马", "诸葛", "上官",
                                                             "东方", "皇甫", "慕容", "令狐"};
constexpr std::array<std::string_view, 60> kGivenNames = {
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
    "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "文", "辉", "建", "国", "鹏",
    "宇", "浩", "欣", "怡", "晨", "阳", "雪", "婷", "博", "佳", "思", "雨", "子", "涵", "俊",
    "凯", "梦", "琪", "瑞", "晓", "天", "一", "诗", "悦", "嘉", "泽", "昊", "然", "彤", "可"};

std::string makeName(Random& random) {
    // Two to five characters: mostly two or three, now and then a double surname.
    const int roll = random.between(0, 99);
    const int length = roll < 30 ? 2 : roll < 84 ? 3 : roll < 95 ? 4 : 5;
    std::string name;
    int given = length - 1;
    if (length == 5 || (length == 4 && random.between(0, 1) == 0)) {
        name = kDoubleSurnames[static_cast<std::size_t>(random.between(0, kDoubleSurnames.size() - 1))];
        given = length - 2;
    } else {
        name = kSurnames[static_cast<std::size_t>(random.between(0, kSurnames.size() - 1))];
    }
    for (int i = 0; i < given; ++i) {
        name += kGivenNames[static_cast<std::size_t>(random.between(0, kGivenNames.size() - 1))];
    }
    return name;
}

}  // namespace

OutWorkbook rosterTemplateWorkbook() {
    Random random(20240901);

    std::vector<bool> boy(kStudents, false);
    std::fill_n(boy.begin(), kBoys, true);
    for (int i = kStudents - 1; i > 0; --i) {
        const int j = random.between(0, i);
        const bool t = boy[i];
        boy[i] = boy[j];
        boy[j] = t;
    }

    OutSheet sheet{"Sheet1", {}};
    sheet.rows.reserve(kStudents + 1);
    std::vector<OutCell> title;
    for (std::string_view field : {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"}) {
        title.push_back(OutCell::ofText(std::string(field)));
    }
    sheet.rows.push_back(std::move(title));

    std::set<std::string> names;
    for (int i = 0; i < kStudents; ++i) {
        std::string name = makeName(random);
        while (!names.insert(name).second) {
            name = makeName(random);
        }
        // Scores chosen so the total always lies in 96..180; four rows pin the ends of each range.
        int first = random.between(10, 90);
        int second = random.between(std::max(34, 96 - first), std::min(98, 180 - first));
        switch (i) {
            case 6:
                first = 10;
                second = 86;
                break;
            case 22:
                first = 90;
                second = 90;
                break;
            case 57:
                first = 62;
                second = 34;
                break;
            case 140:
                first = 82;
                second = 98;
                break;
            default:
                break;
        }
        char number[12];  // room for any int, though the template numbers only a few hundred
        std::snprintf(number, sizeof number, "%03d", i + 1);
        sheet.rows.push_back({OutCell::ofText(number), OutCell::ofText(std::move(name)),
                              OutCell::ofText(boy[i] ? "男" : "女"), OutCell::ofNumber(first),
                              OutCell::ofNumber(second), OutCell::ofNumber(first + second)});
    }

    OutWorkbook book;
    book.sheets.push_back(std::move(sheet));
    book.sheets.push_back(OutSheet{"Sheet2", {}});
    book.sheets.push_back(OutSheet{"Sheet3", {}});
    return book;
}

std::string rosterTemplateImage() {
    WriteResult result;
    std::optional<std::string> image = xlsImage(rosterTemplateWorkbook(), kTemplateStreamSize, result);
    return image ? std::move(*image) : std::string();
}

}  // namespace quorvel::workbook
