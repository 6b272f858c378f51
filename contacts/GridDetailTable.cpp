/*
 * A one-column table whose visible content is the widgets set on its rows: the grid's holder in
 * row 0, one TitleDetailCell per detail row, and the footer last. Each model item holds only the
 * row's title, which the transparent text colour keeps out of sight behind the widget. A click on
 * any row other than the footer, row 0 included, is forwarded as rowTapped with its model row.
 * gridChanged has to be called whenever the grid's height changes, and resizeEvent refits the grid
 * to the viewport's width.
 */
#include "contacts/GridDetailTable.h"

#include "contacts/OccupantGridView.h"
#include "contacts/TitleDetailCell.h"
#include "platform/ui/TouchScrolling.h"

#include <QLabel>
#include <QStandardItemModel>

GridDetailTable::GridDetailTable(QWidget *parent)
    : QTableView(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
    setModel(m_model);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setStyleSheet(QStringLiteral("QTableView { background: white; color: transparent; }"));
    TouchScrolling::makePlainList(this, 0);

    m_model->insertRow(0);
    auto *item = new QStandardItem;
    item->setEditable(false);
    m_model->setItem(0, item);
    // The holder gives the grid a white background; once set as the index widget it belongs to the
    // table.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("GridCell"));
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setStyleSheet(QStringLiteral("#GridCell { background: white; }"));
    m_grid = new OccupantGridView(holder);
    setIndexWidget(m_model->index(0, 0), holder);
    gridChanged();
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() != footerRow())
            Q_EMIT rowTapped(index.row());
    });
}

void GridDetailTable::setRows(const QList<Row> &rows)
{
    // Rows 1 to n; the footer, when there is one, stays after them.
    const int footerRows = m_footer ? 1 : 0;
    // The detail rows are the rows between the grid and the footer: 5 model rows with a footer
    // give 5 - 1 - 1 = 3.
    const int current = m_model->rowCount() - 1 - footerRows;
    const int wanted = int(rows.size());
    if (current > wanted)
        m_model->removeRows(1 + wanted, current - wanted);
    for (int i = 0; i < wanted; ++i) {
        const int row = i + 1;
        const Row &shown = rows.at(i);
        // New rows are inserted at their own index, which is always before the footer, so the
        // footer stays last.
        if (i >= current) {
            m_model->insertRow(row);
            auto *item = new QStandardItem;
            item->setEditable(false);
            m_model->setItem(row, item);
            setIndexWidget(m_model->index(row, 0), new TitleDetailCell(shown.title, shown.detail));
        }
        // Rows that already exist keep their cell, and only its texts and disclosure change.
        m_model->item(row)->setText(shown.title);
        TitleDetailCell *cell = cellAt(row);
        cell->textLabel()->setText(shown.title);
        cell->detailTextLabel()->setText(shown.detail);
        cell->setShowsDisclosure(shown.disclosure);
        setRowHeight(row, 50);
    }
}

void GridDetailTable::setFooterView(QWidget *footer, int height)
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    // Appended after every row present, so it is the last row; footerRow relies on that.
    m_model->appendRow(item);
    setRowHeight(m_model->rowCount() - 1, height);
    setIndexWidget(item->index(), footer);
    m_footer = footer;
}

int GridDetailTable::footerRow() const
{
    return m_footer ? m_model->rowCount() - 1 : -1;
}

TitleDetailCell *GridDetailTable::cellAt(int row) const
{
    // Gives null for row 0, the footer, and any row whose widget is not a TitleDetailCell.
    return qobject_cast<TitleDetailCell *>(indexWidget(m_model->index(row, 0)));
}

void GridDetailTable::gridChanged()
{
    // A grid 160 high makes row 0 200 high.
    setRowHeight(0, m_grid->height() + 40);
}

void GridDetailTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The base resize runs first, so the grid is fitted to the viewport's width after the resize.
    m_grid->fitWidth(viewport()->width());
}
