#include "platform/ui/TouchScrolling.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QTableView>

namespace {
// The indicator's room from the area's right, top and bottom edges, and its width.
constexpr int kIndicatorInset = 2;
constexpr int kIndicatorWidth = TouchScrolling::kIndicatorRoom - kIndicatorInset;
constexpr int kIndicatorShortest = 24;

// A thin bar over the right edge of a scroll area, as long as the part of the content shown
// and as far down as it stands; shown while the content is taller than the area. Touches pass
// through it to what lies under it.
class ScrollIndicator : public QWidget {
public:
    explicit ScrollIndicator(QAbstractScrollArea *area)
        : QWidget(area)
        , m_area(area)
    {
        setObjectName(QStringLiteral("scrollIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QScrollBar *bar = area->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &ScrollIndicator::follow);
        connect(bar, &QScrollBar::rangeChanged, this, &ScrollIndicator::follow);
        area->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            follow();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Dark with a light rim: it shows on a light page and on a dark one.
        painter.setPen(QPen(QColor(255, 255, 255, 140), 0.5));
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), width() / 2.0, width() / 2.0);
    }

private:
    void follow()
    {
        const QScrollBar *bar = m_area->verticalScrollBar();
        const int range = bar->maximum() - bar->minimum();
        const QRect room = m_area->contentsRect().adjusted(0, kIndicatorInset, -kIndicatorInset, -kIndicatorInset);
        if (range <= 0 || room.height() < kIndicatorShortest) {
            hide();
            return;
        }
        // The page in the scroll bar's own unit (pixels, or lines of a plain text box).
        const double page = qMax(1, bar->pageStep());
        const int length = qBound(kIndicatorShortest, int(room.height() * page / (range + page)), room.height());
        const int top = room.top() + int((room.height() - length) * double(bar->value() - bar->minimum()) / range);
        setGeometry(room.right() - kIndicatorWidth + 1, top, kIndicatorWidth, length);
        // Put over the page when it comes, not restacked at every step of a drag.
        if (isHidden()) {
            show();
            raise();
        }
    }

    QAbstractScrollArea *m_area;
};

// A plain text box counts its scroll bar in lines, where the scroller counts pixels: its drag is
// told the content in pixels, a line's height each, and moves the text by whole lines.
class LineScrolling : public QObject {
public:
    explicit LineScrolling(QPlainTextEdit *box)
        : QObject(box)
        , m_box(box)
    {
        box->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only the scroller's events are looked at: others also come while the box is being
        // destroyed.
        if (event->type() != QEvent::ScrollPrepare && event->type() != QEvent::Scroll)
            return false;
        const int line = qMax(1, m_box->fontMetrics().lineSpacing());
        QScrollBar *bar = m_box->verticalScrollBar();
        if (event->type() == QEvent::ScrollPrepare) {
            auto *prepare = static_cast<QScrollPrepareEvent *>(event);
            prepare->setViewportSize(m_box->viewport()->size());
            prepare->setContentPosRange(QRectF(0, 0, 0, bar->maximum() * line));
            prepare->setContentPos(QPointF(0, bar->value() * line));
            prepare->accept();
            return true;
        }
        bar->setValue(qRound(static_cast<QScrollEvent *>(event)->contentPos().y() / line));
        return true;
    }

private:
    QPlainTextEdit *m_box;
};
} // namespace

void TouchScrolling::enable(QAbstractScrollArea *area)
{
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    if (area->findChild<QWidget *>(QStringLiteral("scrollIndicator"), Qt::FindDirectChildrenOnly))
        return;
    if (auto *box = qobject_cast<QPlainTextEdit *>(area))
        new LineScrolling(box);
    new ScrollIndicator(area);
}

void TouchScrolling::enablePaging(QAbstractScrollArea *area, int pageWidth)
{
    enable(area);
    QScroller *scroller = QScroller::scroller(area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
    scroller->setSnapPositionsX(0, pageWidth);
}

void TouchScrolling::makePlainList(QTableView *table, int rowHeight)
{
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (rowHeight > 0) {
        table->verticalHeader()->setMinimumSectionSize(rowHeight);
        table->verticalHeader()->setDefaultSectionSize(rowHeight);
    }
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are measured for the full width; a bar would take from it.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
