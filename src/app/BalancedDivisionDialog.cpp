/*
 * Shows the division's settings in editable tables and turns the cells back into GBK texts for a
 * BalancedDialogModel to judge. The constructor fills the rule tables from a single model.pages()
 * call; after that the widgets hold the state. An edit in column 0 of a lock or group table leads
 * to refreshNames, which asks the model for names and rewrites the name cell. On 确定, accept
 * gathers the tables through collect and collectBalance, and the model's answer decides whether
 * the dialog closes. The class count field sets the rows of the class size table, so it has to
 * exist before the tabs are built.
 */
#include "app/BalancedDivisionDialog.h"

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Placement.h"
#include "platform/qt/QtText.h"

namespace quorvel::app {
namespace {

// refreshNames tells a lock table from a group table by these numbers alone, so the two must stay
// different and must match the column orders passed to table().
constexpr int kNameColumnOfLocks = 2;
constexpr int kNameColumnOfGroups = 1;
// A name cell's text as rich text, the 学号 that the roster lacks in red and the known names as usual.
constexpr int kMarkedTextRole = Qt::UserRole + 1;

// Paints a name cell from its rich text, so that only a 学号 not in the roster is marked, not the known
// names beside it. The cell's plain text stays what is read, copied and announced.
class MarkedNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two layers: the style draws the cell with its text emptied, which keeps the
    // background, selection and focus, and the rich text is then drawn over it. A cell without
    // rich text takes the ordinary path; refreshNames leaves it empty when every 学号 in the row is
    // known.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString html = index.data(kMarkedTextRole).toString();
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(0);
        document.setHtml(html);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, widget);
        // The view goes on using this painter for other cells, so the clip and the shifted origin
        // must be undone by restore.
        painter->save();
        painter->setClipRect(area);
        // drawContents starts at the origin, so the origin moves to the text's place: 2 pixels in
        // from the left and centred in height. With the area's top at 10, a height of 30 and a
        // document 16 high, the text starts at 10 + 14 / 2 = 17. A document taller than the area
        // gets a negative offset and is clipped above and below.
        painter->translate(area.left() + 2, area.top() + (area.height() - document.size().height()) / 2);
        document.drawContents(painter);
        painter->restore();
    }
};

// Makes an empty table with the settings the tabs have in common. A nameColumn of -1 stands for a
// table without names: the delegate is then registered for a column that no cell has, and the
// cells are painted as usual.
QTableWidget* table(QWidget* parent, const char* name, const QStringList& titles, int nameColumn) {
    auto* widget = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    widget->setObjectName(u(name));
    widget->setHorizontalHeaderLabels(titles);
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->setTabKeyNavigation(false);  // Tab leaves the table; arrows move inside it
    widget->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    // Kept on the widget so that refreshNames can serve the lock table and both group tables from
    // the pointer alone.
    widget->setProperty("nameColumn", nameColumn);
    // A view does not own its delegates; the table is made the parent so that the delegate is
    // deleted with it.
    widget->setItemDelegateForColumn(nameColumn, new MarkedNameDelegate(widget));
    return widget;
}

// Puts a fresh item in the cell. The table owns it and deletes the one it replaces, so data stored
// under other roles is lost and has to be set again afterwards.
void setCell(QTableWidget* table, int row, int column, const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    if (!editable) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    table->setItem(row, column, item);
}

// A cell in a newly inserted row has no item until something is set or typed there; it reads as
// empty text.
QString cellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

}  // namespace

QString BalancedDivisionDialog::notInRoster() { return u("（不在名单中）"); }

// Names and numbers are escaped before they are joined, because this text is parsed as HTML: a
// name containing "<" would otherwise be taken for markup.
QString BalancedDivisionDialog::markedHtml(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& members) {
    QStringList parts;
    for (const auto& [number, name] : members) {
        parts << (name ? qt::fromGbk(*name).toHtmlEscaped()
                       : u("<span style=\"color:#b00020\">") + (qt::fromGbk(number) + notInRoster()).toHtmlEscaped() +
                             u("</span>"));
    }
    return parts.join(u("、"));
}

// Keeps the order of the members and puts the number in place of a missing name. The members 01
// with the name 甲 and 02 without a name give "甲、02（不在名单中）".
QString BalancedDivisionDialog::marked(const std::vector<std::pair<std::string, std::optional<std::string>>>& members) {
    QStringList parts;
    for (const auto& [number, name] : members) {
        parts << (name ? qt::fromGbk(*name) : qt::fromGbk(number) + notInRoster());
    }
    return parts.join(u("、"));
}

BalancedDivisionDialog::BalancedDivisionDialog(ui::BalancedDialogModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName(u("均衡分班"));
    setWindowTitle(u("均衡分班"));
    setModal(true);
    resize(560, 480);
    const ui::RulesPages pages = model.pages();

    auto* layout = new QVBoxLayout(this);
    auto* countRow = new QHBoxLayout;
    auto* countLabel = new QLabel(qt::fromGbk(ui::classCountPrompt()), this);
    m_classCount = new QLineEdit(qt::fromGbk(m_model.classCount()), this);
    m_classCount->setObjectName(u("班级数量"));
    // The pattern also admits an empty field and a misplaced minus sign, so it only keeps out
    // other characters; whether the count is usable is decided by the model in accept.
    m_classCount->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9-]*"), m_classCount));
    countLabel->setBuddy(m_classCount);
    countRow->addWidget(countLabel);
    countRow->addWidget(m_classCount);
    layout->addLayout(countRow);

    auto* drawRow = new QHBoxLayout;
    auto* drawLabel = new QLabel(u("摇号号码（可不填）"), this);
    m_drawNumber = new QLineEdit(this);
    m_drawNumber->setObjectName(u("摇号号码"));
    // Up to 20 digits or nothing at all. The number is passed on as text, so its leading zeros and
    // its length are kept.
    m_drawNumber->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,20}"), m_drawNumber));
    drawLabel->setBuddy(m_drawNumber);
    auto* draw = new QPushButton(u("摇号(&R)"), this);
    draw->setObjectName(u("摇号"));
    // Push buttons in a dialog are auto-default unless told otherwise; with that off, Enter stays
    // with the dialog's default button instead of pressing this one. The add and remove buttons in
    // the tabs do the same.
    draw->setAutoDefault(false);
    connect(draw, &QPushButton::clicked, this, [this] { m_drawNumber->setText(qt::fromGbk(m_model.drawNumber())); });
    drawRow->addWidget(drawLabel);
    drawRow->addWidget(m_drawNumber);
    drawRow->addWidget(draw);
    layout->addLayout(drawRow);
    // Read-only, but selectable: the office copies it into the notice with the draw number.
    auto* fingerprint = new QLabel(u("名册指纹：") + qt::fromGbk(m_model.rosterFingerprint()), this);
    fingerprint->setObjectName(u("名册指纹"));
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(fingerprint);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(u("规则"));
    tabs->addTab(lockPage(pages), u("指定班级"));
    tabs->addTab(groupPage("同班", pages.together), u("同班"));
    tabs->addTab(groupPage("分开", pages.apart), u("分开"));
    tabs->addTab(balancePage(), u("均衡项目"));
    layout->addWidget(tabs, 1);

    auto* file = new QLabel(u("规则文件：") + qt::fromGbk(model.filePath()), this);
    file->setObjectName(u("规则文件"));
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file->setWordWrap(true);
    layout->addWidget(file);

    m_problem = new QLabel(this);
    m_problem->setObjectName(u("问题"));
    m_problem->setStyleSheet("color: #b00020;");
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(u("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &BalancedDivisionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BalancedDivisionDialog::reject);
    layout->addWidget(buttons);

    m_classCount->setFocus();
    m_classCount->selectAll();
}

QWidget* BalancedDivisionDialog::lockPage(const ui::RulesPages& pages) {
    auto* page = new QWidget(this);
    page->setObjectName(u("指定班级页"));
    m_locks = table(page, "指定班级表", {u("学号"), u("班级"), u("姓名")}, kNameColumnOfLocks);
    for (const ui::LockRow& lock : pages.locks) {
        const int row = m_locks->rowCount();
        m_locks->insertRow(row);
        setCell(m_locks, row, 0, qt::fromGbk(lock.number), true);
        setCell(m_locks, row, 1, qt::fromGbk(lock.classText), true);
        // Called directly because cellChanged is connected only further down, so filling the table
        // does not trigger it.
        refreshNames(m_locks, row);
    }
    auto* add = new QPushButton(u("添加(&A)"), page);
    add->setObjectName(u("添加指定班级"));
    add->setAutoDefault(false);
    auto* remove = new QPushButton(u("删除(&D)"), page);
    remove->setObjectName(u("删除指定班级"));
    remove->setAutoDefault(false);
    // Evaluated once for the rows just loaded and again after each add and remove, so the button
    // goes off at kMaxLocks rows and comes back when one is deleted. m_locks must be set before
    // the first call.
    const auto updateAdd = [this, add] { add->setEnabled(m_locks->rowCount() < static_cast<int>(ui::kMaxLocks)); };
    updateAdd();
    connect(add, &QPushButton::clicked, this, [this, updateAdd] {
        const int row = m_locks->rowCount();
        m_locks->insertRow(row);
        setCell(m_locks, row, 2, QString(), false);
        m_locks->setCurrentCell(row, 0);
        m_locks->setFocus();
        updateAdd();
    });
    connect(remove, &QPushButton::clicked, this, [this, updateAdd] {
        // currentRow is -1 when no cell is current, as in an empty table; nothing is removed then.
        if (m_locks->currentRow() >= 0) {
            m_locks->removeRow(m_locks->currentRow());
        }
        updateAdd();
    });
    connect(m_locks, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Only the 学号 column decides the names. The add button's setCell on the name column also
        // emits cellChanged and is passed over here.
        if (column == 0) {
            refreshNames(m_locks, row);
        }
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_locks, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(new QLabel(u("最多") + QString::number(ui::kMaxLocks) + u("个"), page));
    layout->addLayout(row);
    return page;
}

// Builds the page for either kind of group. The name picks the member that receives the table, 同班
// for m_together and any other for m_apart, and also forms the object names, so 同班 gives 同班页, 同班表,
// 添加同班 and 删除同班.
QWidget* BalancedDivisionDialog::groupPage(const char* name, const std::vector<ui::GroupRow>& rows) {
    auto* page = new QWidget(this);
    page->setObjectName(u(name) + u("页"));
    QTableWidget* groups = table(page, (std::string(name) + "表").c_str(), {u("学号（以逗号或空格分隔）"), u("姓名")},
                                 kNameColumnOfGroups);
    (std::string(name) == "同班" ? m_together : m_apart) = groups;
    for (const ui::GroupRow& group : rows) {
        const int row = groups->rowCount();
        groups->insertRow(row);
        auto* item = new QTableWidgetItem(qt::fromGbk(group.numbers));
        // The group's key travels unseen in the number cell under its own role. Editing the text
        // leaves that role alone, so collect can hand the key back with the changed numbers.
        item->setData(Qt::UserRole, qt::fromGbk(group.key));
        groups->setItem(row, 0, item);
        refreshNames(groups, row);
    }
    auto* add = new QPushButton(u("添加一组"), page);
    add->setObjectName(u("添加") + u(name));
    add->setAutoDefault(false);
    auto* remove = new QPushButton(u("删除一组"), page);
    remove->setObjectName(u("删除") + u(name));
    remove->setAutoDefault(false);
    // The handlers capture the local table instead of a member, since this function runs once for
    // each of the two pages. A row added here has no item in column 0 and therefore no key.
    connect(add, &QPushButton::clicked, this, [groups] {
        const int row = groups->rowCount();
        groups->insertRow(row);
        setCell(groups, row, 1, QString(), false);
        groups->setCurrentCell(row, 0);
        groups->setFocus();
    });
    connect(remove, &QPushButton::clicked, this, [groups] {
        if (groups->currentRow() >= 0) {
            groups->removeRow(groups->currentRow());
        }
    });
    connect(groups, &QTableWidget::cellChanged, this, [this, groups](int row, int column) {
        if (column == 0) {
            refreshNames(groups, row);
        }
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(groups, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return page;
}

QWidget* BalancedDivisionDialog::balancePage() {
    auto* page = new QWidget(this);
    page->setObjectName(u("均衡项目页"));
    auto* layout = new QVBoxLayout(page);
    auto* note = new QLabel(u("总分、性别和两项指标分数总是均衡的；下面是名册中的其他列。"), page);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_items = table(page, "均衡项目", {u("项目"), u("类型")}, -1);
    m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const ui::BalanceItem& item : m_model.balanceItems()) {
        const int row = m_items->rowCount();
        m_items->insertRow(row);
        auto* title = new QTableWidgetItem(qt::fromGbk(item.title));
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        title->setCheckState(item.chosen ? Qt::Checked : Qt::Unchecked);
        // The kind is kept as a flag beside the title, so collectBalance need not read it back
        // from the wording of the second column.
        title->setData(Qt::UserRole, item.subject);
        m_items->setItem(row, 0, title);
        setCell(m_items, row, 1, item.subject ? u("学科（各班平均分）") : u("类别（各班人数）"), false);
    }
    if (m_items->rowCount() == 0) {
        auto* none = new QLabel(u("名册中没有其他列。"), page);
        none->setObjectName(u("没有均衡项目"));
        layout->addWidget(none);
    }
    layout->addWidget(m_items, 1);
    layout->addWidget(new QLabel(u("班级人数（留空的班级平分其余学生）"), page));
    m_classSizes = table(page, "班级人数", {u("班级"), u("人数")}, -1);
    layout->addWidget(m_classSizes, 1);
    // Called once for the count the dialog opens with; the connection below covers only later
    // changes.
    fitClassSizeRows();
    connect(m_classCount, &QLineEdit::textChanged, this, [this] { fitClassSizeRows(); });
    return page;
}

// A row per class of the count typed (at most a page of them); sizes typed stay with their class.
void BalancedDivisionDialog::fitClassSizeRows() {
    constexpr int kMostRows = 200;
    // toInt gives 0 for an empty field or for text such as "3-", and anything up to 1 is shown as
    // two classes. So typing 12 shows 2 rows after the "1" and 12 after the "2", while 500 stops
    // at 200.
    const int typed = m_classCount->text().toInt();
    const int classes = std::min(typed <= 1 ? 2 : typed, kMostRows);
    // Rows leave and join only at the end, so row r always belongs to class r + 1. Going from 5
    // classes to 3 drops the rows of classes 4 and 5 with their sizes, and the first three are
    // untouched.
    while (m_classSizes->rowCount() > classes) {
        m_classSizes->removeRow(m_classSizes->rowCount() - 1);
    }
    while (m_classSizes->rowCount() < classes) {
        const int row = m_classSizes->rowCount();
        m_classSizes->insertRow(row);
        setCell(m_classSizes, row, 0, QString::number(row + 1) + u("班"), false);
        setCell(m_classSizes, row, 1, QString(), true);
    }
}

// Recomputes a row's name cell from its number cell. A lock holds a single 学号, which is trimmed
// and looked up by nameOf, a blank one giving no member; a group's whole text goes to
// groupMembers, which splits it.
void BalancedDivisionDialog::refreshNames(QTableWidget* table, int row) {
    const int nameColumn = table->property("nameColumn").toInt();
    const std::string numbers = qt::toGbk(cellText(table, row, 0));
    std::vector<std::pair<std::string, std::optional<std::string>>> members;
    if (nameColumn == kNameColumnOfLocks) {
        const QString number = cellText(table, row, 0).trimmed();
        if (!number.isEmpty()) {
            members.emplace_back(qt::toGbk(number), m_model.nameOf(qt::toGbk(number)));
        }
    } else {
        members = m_model.groupMembers(numbers);
    }
    bool unknown = false;
    for (const auto& member : members) {
        unknown = unknown || !member.second;
    }
    // This holds back only the table's own signals; its model still tells the view about the new
    // item, so the cell is repainted.
    const QSignalBlocker quiet(table);  // the name column is the dialog's own, not an edit
    setCell(table, row, nameColumn, marked(members), false);
    // Has to follow setCell, which has just replaced the item. An empty string for a row without
    // unknown numbers sends the delegate down its ordinary path.
    table->item(row, nameColumn)->setData(kMarkedTextRole, unknown ? markedHtml(members) : QString());
}

// Takes every row as it stands, blank ones included, and leaves the judging to the model. The
// order of the rows is kept.
ui::RulesPages BalancedDivisionDialog::collect() const {
    ui::RulesPages pages;
    for (int row = 0; row < m_locks->rowCount(); ++row) {
        pages.locks.push_back({qt::toGbk(cellText(m_locks, row, 0)), qt::toGbk(cellText(m_locks, row, 1))});
    }
    for (auto [table, rows] : {std::pair{m_together, &pages.together}, std::pair{m_apart, &pages.apart}}) {
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, 0);
            // The key is empty for a group added in this dialog, which is how it differs from one
            // loaded with a key. The test for a null item covers a row whose number cell was never
            // filled.
            rows->push_back({item ? qt::toGbk(item->data(Qt::UserRole).toString()) : std::string(),
                             qt::toGbk(cellText(table, row, 0))});
        }
    }
    return pages;
}

ui::BalancePage BalancedDivisionDialog::collectBalance() const {
    ui::BalancePage page;
    for (int row = 0; row < m_items->rowCount(); ++row) {
        const QTableWidgetItem* item = m_items->item(row, 0);
        page.items.push_back(
            {qt::toGbk(item->text()), item->data(Qt::UserRole).toBool(), item->checkState() == Qt::Checked});
    }
    // Position carries the meaning: entry 0 is the size typed for 1班, entry 1 for 2班. A blank size
    // stays in the list as an empty text, because leaving it out would shift the later ones to the
    // wrong class.
    for (int row = 0; row < m_classSizes->rowCount(); ++row) {
        page.classSizes.push_back(qt::toGbk(cellText(m_classSizes, row, 1)));
    }
    return page;
}

// The model answers with a problem text, or with an empty one on success. With a problem the text
// is shown in red, QDialog::accept is not reached, and the dialog stays open with all its entries
// for another try.
void BalancedDivisionDialog::accept() {
    ui::BalancedChoice choice;
    const std::string problem = m_model.accept(qt::toGbk(m_classCount->text()), qt::toGbk(m_drawNumber->text()),
                                               collect(), choice, collectBalance());
    if (!problem.empty()) {
        m_problem->setText(qt::fromGbk(problem));
        m_problem->show();
        return;
    }
    // Stored only after success and before closing, so choice() is filled by the time exec returns
    // Accepted and stays empty after a cancel, even if earlier tries were turned down.
    m_choice = choice;
    QDialog::accept();
}

}  // namespace quorvel::app
