/*
 * Turns one RuleIssue into one line of GBK text for the summary. describe picks the wording by
 * kind and reads the fields that kind fills, so amount may be a count, a difference or a class
 * number. Kinds that list classes or name pairs go through small helpers built on listed. Literals
 * pass through gbk, while the issue's own strings are appended as they are because they already
 * hold GBK.
 */
#include "division/balanced/Issues.h"

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using text::gbk;

// The items joined by "、".
template <typename Items, typename Text>
std::string listed(const Items& items, Text textOf) {
    // The separator goes before each item but the first, so 1, 2, 3 becomes "1、2、3" and an empty
    // list gives an empty string.
    std::string line;
    for (std::size_t at = 0; at < items.size(); ++at) {
        line += (at ? gbk("、") : std::string()) + textOf(items[at]);
    }
    return line;
}

std::string classesListed(const RuleIssue& issue) {
    return listed(issue.classes, [](std::int32_t classNumber) { return text::fromInteger(classNumber); });
}

std::string togetherSplitLine(const RuleIssue& issue) {
    return gbk("未满足：同班组") + issue.group + gbk("的学生分在") + classesListed(issue) + gbk("班");
}

std::string togetherConflictLine(const RuleIssue& issue) {
    return gbk("未满足：学号") + issue.number + gbk("同在同班组") + issue.group + gbk("和") + issue.otherGroup +
           gbk("中，两组被指定在不同班级（") + classesListed(issue) + gbk("班）");
}

std::string sameNamesLine(const RuleIssue& issue) {
    std::string line = gbk("提示：") + text::fromInteger(issue.amount) + gbk("对同名或同音的学生同班：") +
                       listed(issue.examples, [](const std::string& example) { return example; });
    // amount counts all the pairs while examples may hold only some of them: 7 pairs with 5
    // examples end in "等", 5 pairs with 5 examples do not.
    if (static_cast<std::int64_t>(issue.examples.size()) < issue.amount) {
        line += gbk("等");
    }
    return line;
}

}  // namespace

std::string describe(const RuleIssue& issue) {
    switch (issue.kind) {
        case RuleIssueKind::UnknownNumber:
            return gbk("未找到：") + gbk(issue.togetherGroup ? "同班组" : "分开组") + issue.group + gbk("中的学号") +
                   issue.number + gbk("不在名单中");
        case RuleIssueKind::GroupTooSmall:
            return gbk("未读取：") + gbk(issue.togetherGroup ? "同班组" : "分开组") + issue.group + gbk("中只有") +
                   text::fromInteger(issue.amount) + gbk("名名单中的学生，不成组");
        // Here amount is the class number the lock asked for, not a count.
        case RuleIssueKind::LockOutsideClasses:
            return gbk("未满足：学号") + issue.number + gbk("指定的班级") + text::fromInteger(issue.amount) +
                   gbk("不存在，该生未分入任何班级");
        case RuleIssueKind::TogetherConflict:
            return togetherConflictLine(issue);
        case RuleIssueKind::TogetherSplit:
            return togetherSplitLine(issue);
        case RuleIssueKind::ApartShared:
            return gbk("未满足：分开组") + issue.group + gbk("中有") + text::fromInteger(issue.amount) +
                   gbk("对学生同班");
        case RuleIssueKind::SizesUneven:
            return gbk("未满足：各班人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::BoysUneven:
            return gbk("未满足：各班男生人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::GirlsUneven:
            return gbk("未满足：各班女生人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::OthersUneven:
            return gbk("未满足：各班其他性别人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::SameNamesShared:
            return sameNamesLine(issue);
        // front() on an empty vector is undefined, so a missing example is replaced by an empty
        // string.
        case RuleIssueKind::NamesakesTooMany:
            return gbk("提示：") + text::fromInteger(issue.amount) + gbk("名学生的姓名与过多的人同名或同音（如") +
                   (issue.examples.empty() ? std::string() : issue.examples.front()) + gbk("），未逐对分开");
        case RuleIssueKind::SearchCut:
            return gbk("提示：计算量已达上限，均衡分班已提前结束");
    }
    // Each enumerator returns above, so this is reached only by a value outside the enumeration,
    // and the line is then empty.
    return {};
}

}  // namespace quorvel::division
