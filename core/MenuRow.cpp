/*
 * Defines a settings-style row widget and the scrolling column that holds such rows. A row is
 * either a grey gap of fixed height or a white row with an optional icon, a title, a right-aligned
 * elided detail, an optional accessory widget, a drawn disclosure arrow and a bottom divider. A
 * left-button release inside a row runs the action set with setAction. MenuList stacks rows and
 * other widgets above a trailing stretch inside a touch-scrolled area and keeps the rows by index.
 */
#include "core/MenuRow.h"

#include "core/AppColours.h"
#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TouchScrolling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kGrey = QStringLiteral("#ececec");
const QString kText = QStringLiteral("#454545");
} // namespace

// A gap row: m_gap makes setAccessoryView, setShowsIndicator and trigger do nothing, and no layout
// or labels are made.
MenuRow::MenuRow(int height, QWidget *parent)
    : QWidget(parent)
    , m_gap(true)
    , m_indicator(false)
{
    setFixedHeight(height);
    FormStyle::setBackground(this, AppConfig::colorWithHexString(kGrey));
}

MenuRow::MenuRow(const QString &icon, const QString &title, int height, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    FormStyle::setBackground(this, Qt::white);
    auto *row = new QHBoxLayout(this);
    // The right margin of 30 leaves room for the arrow painted at the right edge;
    // setShowsIndicator narrows it to 10 when there is no arrow.
    row->setContentsMargins(15, 0, 30, 0);
    row->setSpacing(10);
    if (!icon.isEmpty()) {
        m_icon = new PlainLabel(this);
        m_icon->setPixmap(ImageLibrary::named(icon, QSize(20, 20)));
        row->addWidget(m_icon);
    }
    m_title = new PlainLabel(title, this);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    // A detail longer than the room left beside the title (a version string) shows its start
    // and end around an ellipsis.
    m_detail = new ElidingLabel(this);
    m_detail->setObjectName(QStringLiteral("rowDetail"));
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An ignored horizontal policy lets the detail shrink below its text's width, so the title
    // keeps its room and the detail takes whatever is left.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString style = QStringLiteral("color: %1; font-size: 16px;").arg(kText);
    m_title->setStyleSheet(style);
    m_detail->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppColours::secondaryText().name()));
    row->addWidget(m_title);
    row->addWidget(m_detail, 1);
}

QString MenuRow::title() const
{
    return m_title ? m_title->text() : QString();
}

QString MenuRow::detail() const
{
    return m_detail ? m_detail->text() : QString();
}

void MenuRow::setDetail(const QString &text)
{
    if (m_detail)
        m_detail->setText(text);
}

void MenuRow::setAccessoryView(QWidget *view)
{
    // Gap rows and null views are ignored. Any earlier accessory is deleted, and the new one is
    // reparented and added after the detail.
    if (m_gap || !view)
        return;
    delete m_accessory;
    view->setParent(this);
    m_accessory = view;
    static_cast<QHBoxLayout *>(layout())->addWidget(view);
}

void MenuRow::setShowsIndicator(bool shows)
{
    m_indicator = shows && !m_gap;
    // Without the arrow, what stands at the right end (a switch) comes 10 from the edge.
    if (layout())
        layout()->setContentsMargins(15, 0, m_indicator ? 30 : 10, 0);
    update();
}

void MenuRow::setBottomLine(bool shown, int leftInset)
{
    m_line = shown;
    m_lineInset = leftInset;
    update();
}

void MenuRow::setTitleFont(int pointSize)
{
    if (m_title)
        m_title->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(kText).arg(pointSize));
}

void MenuRow::setAction(QObject *context, std::function<void()> action)
{
    m_context = context;
    m_action = std::move(action);
}

void MenuRow::trigger()
{
    // The action runs only on a non-gap row that has both a non-null context and an action set.
    if (!m_gap && m_context && m_action)
        m_action();
}

void MenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release still inside the row counts, so moving off the row before
    // releasing cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        trigger();
}

void MenuRow::paintEvent(QPaintEvent *event)
{
    // The base paint comes first; the arrow and divider are drawn over it.
    QWidget::paintEvent(event);
    QPainter painter(this);
    if (m_indicator) {
        // The disclosure arrow.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColours::chevron(), 2));
        // A 2-pixel chevron, 12 pixels tall, with its tip 16 pixels from the right edge and at the
        // row's vertical middle.
        const int x = width() - 18;
        const int y = height() / 2;
        painter.drawPolyline(QPolygon({QPoint(x - 4, y - 6), QPoint(x + 2, y), QPoint(x - 4, y + 6)}));
    }
    if (m_line)
        painter.fillRect(QRect(m_lineInset, height() - 1, width() - m_lineInset, 1), AppConfig::colorWithHexString(kGrey));
}

MenuList::MenuList(QWidget *parent)
    : QWidget(parent)
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content widget follows the area's size, so the rows take its full width.
    scroll->setWidgetResizable(true);
    TouchScrolling::enable(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The trailing stretch keeps rows packed at the top; addRow and addWidget insert before it, at
    // count() - 1.
    m_column->addStretch();
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

MenuRow *MenuList::addRow(MenuRow *row)
{
    m_column->insertWidget(m_column->count() - 1, row);
    m_rows.append(row);
    return row;
}

MenuRow *MenuList::row(int index) const
{
    // value() returns a null pointer for an index out of range.
    return m_rows.value(index);
}

int MenuList::count() const
{
    // Counts only rows added through addRow; widgets added with addWidget are not indexed.
    return int(m_rows.size());
}

void MenuList::addWidget(QWidget *widget)
{
    m_column->insertWidget(m_column->count() - 1, widget);
}
