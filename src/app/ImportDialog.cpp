#include "app/ImportDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "app/ColumnChoiceDialog.h"
#include "app/Placement.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TextBinding.h"

namespace quorvel::app {
QImage importBackground() {
    QImage image(1250, 780, QImage::Format_RGB888);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 780);
    sky.setColorAt(0, QColor(226, 236, 248));
    sky.setColorAt(1, QColor(246, 249, 253));
    p.fillRect(image.rect(), sky);
    p.setPen(QPen(QColor(210, 222, 240), 1));
    for (int x = -780; x < 1250; x += 24) {
        p.drawLine(x, 780, x + 780, 0);
    }
    return image;
}

namespace {
const QSize kDesignedSize(488, 141);
// Down to just below the column list and the field list, which end at 313.
const QSize kWithColumnList(488, 320);
}  // namespace

ImportDialog::ImportDialog(import::ImportWindow& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setObjectName("导入学生名册");
    setWindowTitle(u("导入学生名册"));
    setModal(true);
    // The designed outer size is 496 × 175 with a Windows frame; the client area, as here, ends just
    // below the two buttons. A workbook with columns beyond the six fields, or without a title for
    // some field, grows it to show the column list below (refresh).
    move(50, 50);
    setFixedSize(kDesignedSize);
    build();
    m_model.changed = [this] { refresh(); };
    m_model.askForColumns = [this](const import::ColumnQuestion& question) {
        return ColumnChoiceDialog::ask(question, this);
    };
}

ImportDialog::~ImportDialog() {
    // The model may outlive its window; it must not call into a dead one.
    m_model.changed = nullptr;
    m_model.askForColumns = nullptr;
}

void ImportDialog::build() {
    m_tablePath = place(new QLineEdit(this), "编辑框2", 264, 0, 56, 18);
    m_tablePath->hide();
    qt::bindText(m_model.tablePathBox, m_tablePath);

    auto* workbookGroup = place(new QGroupBox(u("选择Execl数据：(请按模板项目填写)"), this), "分组框1", 8, 8, 472, 40);
    m_workbookPath = place(new QLineEdit(workbookGroup), "编辑框1", 5, 15, 395, 18);
    qt::bindText(m_model.workbookPathBox, m_workbookPath);
    connect(m_workbookPath, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.workbookPathBox.setText(qt::toGbk(text)); });
    auto* choose = place(new QPushButton(u("选择"), workbookGroup), "选择1", 408, 13, 56, 21);
    connect(choose, &QPushButton::clicked, this, [this] { m_model.chooseWorkbook(); });

    m_progressGroup = place(new QGroupBox(QString(), this), "分组框3", 8, 54, 472, 34);
    m_progress = place(new QProgressBar(m_progressGroup), "进度条1", 5, 12, 459, 14);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // Segmented, not smooth: the bar fills in separate blocks, whatever the style draws by itself.
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #8c8c8c; background: #ffffff; }"
                       "QProgressBar::chunk { background: #2f9e44; width: 8px; margin: 1px; }"));
    m_model.progressCaption.addListener([group = QPointer<QGroupBox>(m_progressGroup)](const std::string& caption) {
        if (group) {
            group->setTitle(qt::fromGbk(caption));
        }
    });

    m_start = place(new QPushButton(u("开始导入"), this), "开始", 104, 107, 90, 30);
    connect(m_start, &QPushButton::clicked, this, [this] { m_model.runImport(); });
    auto* quit = place(new QPushButton(u("退出"), this), "退出", 259, 107, 90, 30);
    connect(quit, &QPushButton::clicked, this, [this] { m_model.exit(); });

    // These lie below the bottom edge of the designed window, which grows to show them when they matter.
    auto* fieldHeading = place(new QLabel(u("数据库字段名称:"), this), "透明标签1", 306, 148, 136, 16);
    fieldHeading->setAttribute(Qt::WA_TranslucentBackground);
    auto* columnGroup =
        place(new QGroupBox(u("选择要导入的列(注意要与右边的字段名相同) "), this), "分组框2", 8, 151, 472, 162);
    m_columns = place(new QListWidget(columnGroup), "选择列表框1", 4, 16, 188, 141);
    connect(m_columns, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_refreshing) {
            return;
        }
        const int row = m_columns->row(item);
        if (row >= 0 && row < static_cast<int>(m_model.columnList.size())) {
            m_model.columnList[static_cast<std::size_t>(row)].checked = item->checkState() == Qt::Checked;
        }
    });
    // A column beyond the six fields shows its kind after its title; a double click switches it.
    connect(m_columns, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = m_columns->row(item);
        if (m_model.isExtraColumn(row)) {
            const auto kind = m_model.columnList[static_cast<std::size_t>(row)].kind;
            m_model.setColumnKind(
                row, kind == import::ExtraKind::Subject ? import::ExtraKind::Category : import::ExtraKind::Subject);
        }
    });
    place(new QGroupBox(QString(), columnGroup), "分组框4", 196, 14, 72, 146);
    auto* all = place(new QPushButton(u("全选"), columnGroup), "全选", 205, 39, 55, 21);
    connect(all, &QPushButton::clicked, this, [this] { m_model.selectAll(); });
    auto* none = place(new QPushButton(u("取消"), columnGroup), "取消", 205, 74, 55, 21);
    connect(none, &QPushButton::clicked, this, [this] { m_model.deselectAll(); });
    auto* invert = place(new QPushButton(u("反选"), this), "反选", 213, 260, 55, 21);
    connect(invert, &QPushButton::clicked, this, [this] { m_model.invert(); });
    m_fields = place(new QListWidget(this), "选择列表框2", 280, 166, 195, 141);
    connect(m_fields, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing && row >= 0) {
            m_model.onFieldSelected(row);
        }
    });
}

void ImportDialog::refresh() {
    m_refreshing = true;
    m_start->setEnabled(m_model.startEnabled);
    m_progress->setVisible(m_model.progressVisible);
    m_progress->setValue(m_model.progressPosition);
    m_columns->clear();
    for (std::size_t index = 0; index < m_model.columnList.size(); ++index) {
        const auto& item = m_model.columnList[index];
        auto* row = new QListWidgetItem(qt::fromGbk(item.text), m_columns);
        if (m_model.isExtraColumn(static_cast<int>(index))) {
            row->setText(qt::fromGbk(item.text) + u("（") + qt::fromGbk(import::kindName(item.kind)) + u("）"));
            row->setToolTip(u("双击切换学科/类别"));
        }
        row->setData(Qt::UserRole, item.data);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
    }
    // A check list box: every field has its box, unchecked. The checks mean nothing to the import,
    // so they are kept as long as the names stay the same.
    bool sameFields = m_fields->count() == static_cast<int>(m_model.fieldList.size());
    for (int i = 0; sameFields && i < m_fields->count(); ++i) {
        sameFields = m_fields->item(i)->text() == qt::fromGbk(m_model.fieldList[static_cast<std::size_t>(i)]);
    }
    if (!sameFields) {
        m_fields->clear();
        for (const auto& name : m_model.fieldList) {
            auto* row = new QListWidgetItem(qt::fromGbk(name), m_fields);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Unchecked);
        }
    }
    m_fields->setCurrentRow(-1);
    const QSize size = m_model.needsColumnList() ? kWithColumnList : kDesignedSize;
    if (this->size() != size) {
        setFixedSize(size);
    }
    m_refreshing = false;
    if (m_model.destroyed) {
        done(QDialog::Accepted);
    }
}

void ImportDialog::paintEvent(QPaintEvent*) {
    static const QImage background = importBackground();
    QPainter p(this);
    p.drawImage(0, 0, background);
}

void ImportDialog::closeEvent(QCloseEvent* event) {
    // Closing the window by any other means does what the exit button does.
    if (!m_model.destroyed) {
        m_model.exit();
    }
    event->accept();
}

core::Outcome ImportDialogHost::runModal(core::CommandContext& context) {
    import::ImportWindow model(context);
    ImportDialog dialog(model, QApplication::activeWindow());
    model.created();
    dialog.refresh();
    if (!model.destroyed) {
        dialog.exec();
    }
    model.changed = nullptr;
    return model.commandOutcome();
}

}  // namespace quorvel::app
