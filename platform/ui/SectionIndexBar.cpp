/*
 * Builds the index strip that lies over a table. setTitles rebuilds one flat button per title in a
 * vertical layout, and each button's tap emits titleTapped with its title. place() pins the strip
 * to the table's right edge, centred vertically, and the filter installed on the table runs it
 * again on every table resize. makeHeader builds a section header widget on its own, apart from
 * the strip.
 */
#include "platform/ui/SectionIndexBar.h"

#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kEntryHeight = 16;
} // namespace

SectionIndexBar::SectionIndexBar(QTableView *table)
    : QWidget(table)
    , m_table(table)
{
    setObjectName(QStringLiteral("SectionIndexBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    // The filter lets the bar follow the table's size: each Resize of the table calls place().
    table->installEventFilter(this);
    hide();
}

void SectionIndexBar::setTitles(const QStringList &titles)
{
    m_titles = titles;
    QLayout *entries = layout();
    // Taking item 0 until none is left empties the layout; deleting each old button also drops its
    // connection, so a later title list never fires stale taps.
    while (QLayoutItem *item = entries->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &title : titles) {
        auto *button = new QPushButton(title, this);
        button->setFlat(true);
        button->setFont(TextLayout::systemFont(11));
        button->setStyleSheet(QStringLiteral("QPushButton { color: #454545; border: none; background: transparent; }"));
        connect(button, &QPushButton::clicked, this, [this, title] { Q_EMIT titleTapped(title); });
        entries->addWidget(button);
    }
    place();
    setVisible(!titles.isEmpty());
    // Raising keeps the bar above the table's other children, such as its viewport.
    raise();
}

QWidget *SectionIndexBar::makeHeader(const QString &title)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("SectionHeader"));
    header->setStyleSheet(QStringLiteral("#SectionHeader { background: rgb(224, 224, 224); }"));
    auto *label = new PlainLabel(title, header);
    label->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    label->setGeometry(10, 0, 100, kHeaderHeight);
    return header;
}

bool SectionIndexBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SectionIndexBar::place()
{
    // The height is 16 per entry plus the layout's 4 top and 4 bottom margins, so 5 titles give
    // 88; in a 400-high table the top is (400 - 88) / 2 = 156, and it is clamped at 0 when the
    // table is shorter than the bar.
    const int height = int(m_titles.size()) * kEntryHeight + 8;
    setGeometry(m_table->width() - kWidth, qMax(0, (m_table->height() - height) / 2), kWidth, height);
}
