/*
 * Shows rows of differing heights in a scroll area by keeping each row's top as a running sum.
 * reloadData and reloadRows rebuild those sums from the data source, and updateScrollRange sizes
 * the scroll bar from the last one. layoutCells runs on every scroll and resize and asks for cells
 * only for the rows that cross the viewport. Cells that leave the view are hidden, reset and
 * pooled under their reuse identifier until dequeueReusableCellWithIdentifier hands them back. The
 * data source is called only while its QObject guard still points to it.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TouchScrolling.h"

#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

TableView::TableView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    TouchScrolling::enable(this);
}

TableView::~TableView() = default;

TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    // The last pooled cell is handed out first; an identifier never pooled gives nullptr, like an
    // emptied one.
    auto it = m_pool.find(identifier);
    if (it == m_pool.end() || it->isEmpty())
        return nullptr;
    return it->takeLast();
}

void TableView::enqueue(TableViewCell *cell)
{
    // The cell stays a child of the viewport and is only hidden, so pooling never deletes it.
    cell->hide();
    cell->prepareForReuse();
    m_pool[cell->reuseIdentifier()].append(cell);
}

void TableView::reloadData()
{
    // Every shown cell goes back to the pool first, so the data source can take them out again
    // when layoutCells asks for rows.
    for (const auto &[row, cell] : m_visible)
        enqueue(cell);
    m_visible.clear();
    // A negative count counts as zero, and a data source that has been destroyed leaves the table
    // empty.
    const int count = m_dataSource && m_dataSourceLifetime ? qMax(0, m_dataSource->numberOfRowsInTableView(this)) : 0;
    m_tops.resize(count + 1);
    m_tops[0] = 0;
    // Heights 44, 60 and 44 give tops 0, 44, 104 and 148; the last entry is the content's height.
    for (int row = 0; row < count; ++row)
        m_tops[row + 1] = m_tops[row] + qMax(0, m_dataSource->tableViewHeightForRow(this, row));
    updateScrollRange();
    layoutCells();
}

void TableView::reloadData(int row, ScrollPosition position)
{
    {
        // Holding layout through the reload and the scroll (scroll bar changes reach
        // scrollContentsBy) means cells are asked for only once, at the final offset.
        const QScopedValueRollback hold(m_layoutHeld, true);
        reloadData();
        scrollToRow(row, position);
    }
    layoutCells();
}

void TableView::reloadRows(const QList<int> &rows)
{
    // A changed row count cannot be patched row by row, so the whole table reloads.
    if (!m_dataSource || !m_dataSourceLifetime || m_dataSource->numberOfRowsInTableView(this) != numberOfRows()) {
        reloadData();
        return;
    }
    // A new height moves every row below it.
    QList<int> heights(numberOfRows());
    for (int row = 0; row < numberOfRows(); ++row)
        heights[row] = m_tops[row + 1] - m_tops[row];
    // Rows out of range are skipped, and a reloaded row's cell is pooled, so layoutCells asks the
    // data source for it again.
    for (int row : rows) {
        if (row < 0 || row >= numberOfRows())
            continue;
        heights[row] = qMax(0, m_dataSource->tableViewHeightForRow(this, row));
        if (auto it = m_visible.find(row); it != m_visible.end()) {
            enqueue(it->second);
            m_visible.erase(it);
        }
    }
    // The tops are summed again from the first row, so every row below a changed height moves.
    for (int row = 0; row < numberOfRows(); ++row)
        m_tops[row + 1] = m_tops[row] + heights[row];
    updateScrollRange();
    layoutCells();
}

TableViewCell *TableView::cellForRow(int row) const
{
    const auto it = m_visible.find(row);
    return it == m_visible.end() ? nullptr : it->second;
}

QList<int> TableView::visibleRows() const
{
    QList<int> rows;
    for (const auto &[row, cell] : m_visible)
        rows.append(row);
    return rows;
}

int TableView::rowAtPoint(const QPoint &point) const
{
    const int y = point.y() + contentOffset();
    if (y < 0 || y >= contentHeight())
        return -1;
    // With tops 0, 44, 104 and 148, y = 50 finds 104 at index 2, which gives row 1; zero-height
    // rows share a top that upper_bound steps past.
    return int(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin()) - 1;
}

QRect TableView::rectForRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return QRect(0, m_tops[row], viewport()->width(), m_tops[row + 1] - m_tops[row]);
}

int TableView::contentOffset() const
{
    return verticalScrollBar()->value();
}

void TableView::setContentOffset(int y)
{
    verticalScrollBar()->setValue(y);
}

void TableView::scrollToRow(int row, ScrollPosition position)
{
    const QRect rect = rectForRow(row);
    // An index out of range gives the empty rect, and nothing scrolls.
    if (rect.isNull())
        return;
    const int height = viewport()->height();
    switch (position) {
    case ScrollPosition::Top:
        setContentOffset(rect.top());
        break;
    case ScrollPosition::Middle:
        // A row spanning 104 to 147 has centre 125, so a viewport 300 high asks for -25, which the
        // scroll bar clamps to 0.
        setContentOffset(rect.center().y() - height / 2);
        break;
    case ScrollPosition::Bottom:
        // bottom() is the row's last pixel, so adding 1 gives its end: a row ending at 148 in a
        // viewport 100 high gives offset 48.
        setContentOffset(rect.bottom() + 1 - height);
        break;
    }
}

int TableView::reusableCellCount() const
{
    int count = 0;
    for (const QList<TableViewCell *> &cells : m_pool)
        count += int(cells.size());
    return count;
}

// The deltas are ignored, because layoutCells places every cell from the current offset.
void TableView::scrollContentsBy(int, int)
{
    layoutCells();
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    // layoutCells sets geometry only while the data source lives, so shown cells are widened here
    // as well.
    for (const auto &[row, cell] : m_visible)
        cell->resize(viewport()->width(), cell->height());
    layoutCells();
}

void TableView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(20);
    // Content shorter than the viewport gives a range of 0 to 0.
    bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
}

void TableView::layoutCells()
{
    if (m_layoutHeld)
        return;
    const int top = contentOffset();
    const int bottom = top + viewport()->height();
    int first = numberOfRows();
    int last = -1;
    // With no rows or a zero-height viewport, first is past last, so every shown cell is pooled.
    if (numberOfRows() > 0 && viewport()->height() > 0) {
        // The first row is the one holding the top edge; rows follow while they start above the
        // bottom. With tops 0, 44, 104 and 148, offset 50 and height 60, rows 1 and 2 show.
        first = qMax(0, int(std::upper_bound(m_tops.begin(), m_tops.end(), top) - m_tops.begin()) - 1);
        last = first;
        while (last + 1 < numberOfRows() && m_tops[last + 1] < bottom)
            ++last;
    }
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it->first < first || it->first > last) {
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    // Off-screen cells are pooled even without a data source, and no new cells are asked for.
    if (!m_dataSource || !m_dataSourceLifetime)
        return;
    const int width = viewport()->width();
    for (int row = first; row <= last; ++row) {
        TableViewCell *cell = cellForRow(row);
        if (!cell) {
            cell = m_dataSource->tableViewCellForRow(this, row);
            if (!cell)
                continue;
            // A new cell from the data source gets the viewport as its parent; a pooled cell
            // already has it.
            if (cell->parentWidget() != viewport())
                cell->setParent(viewport());
            m_visible[row] = cell;
        }
        // Subtracting the offset turns the row's content y into viewport y.
        cell->setGeometry(0, m_tops[row] - top, width, m_tops[row + 1] - m_tops[row]);
        cell->show();
    }
}
