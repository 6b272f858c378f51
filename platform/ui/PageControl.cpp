/*
 * Paints a centred row of dots, one per page, with the current page in its own colour. The page
 * count and the index are clamped on every set, and refresh decides visibility before repainting.
 */
#include "platform/ui/PageControl.h"

#include <QPainter>

namespace {
constexpr int kDot = 7;
constexpr int kDotGap = 9;
} // namespace

PageControl::PageControl(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = qMax(0, pages);
    // Shrinking the count pulls the current page back in: at index 4 of 5, setting 3 pages gives
    // index 2; with 0 pages the index is 0.
    m_current = qBound(0, m_current, qMax(0, m_pages - 1));
    refresh();
}

void PageControl::setCurrentPage(int page)
{
    m_current = qBound(0, page, qMax(0, m_pages - 1));
    refresh();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    refresh();
}

void PageControl::setPageIndicatorTintColor(const QColor &colour)
{
    m_dot = colour;
    update();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor &colour)
{
    m_currentDot = colour;
    update();
}

void PageControl::refresh()
{
    setHidden(m_hidesForSinglePage && m_pages <= 1);
    update();
}

void PageControl::paintEvent(QPaintEvent *)
{
    if (m_pages <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Row width for 3 pages is 3*7 + 2*9 = 39 pixels, centred by halving the leftover width; a row
    // wider than the widget starts at a negative x.
    const int width = m_pages * kDot + (m_pages - 1) * kDotGap;
    int x = (this->width() - width) / 2;
    const int y = (height() - kDot) / 2;
    for (int page = 0; page < m_pages; ++page, x += kDot + kDotGap) {
        painter.setBrush(page == m_current ? m_currentDot : m_dot);
        painter.drawEllipse(x, y, kDot, kDot);
    }
}
