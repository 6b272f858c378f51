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
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("GridCell"));
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setStyleSheet(QStringLiteral("#GridCell { background: white; }"));
    m_grid = new OccupantGridView(holder);
    setIndexWidget(m_model->index(0, 0), holder);
    gridChanged();
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) { Q_EMIT rowTapped(index.row()); });
}

void GridDetailTable::setRows(const QList<Row> &rows)
{
    const int wanted = int(rows.size()) + 1;
    if (m_model->rowCount() > wanted)
        m_model->removeRows(wanted, m_model->rowCount() - wanted);
    for (int row = 1; row < wanted; ++row) {
        const Row &shown = rows.at(row - 1);
        if (row >= m_model->rowCount()) {
            m_model->insertRow(row);
            auto *item = new QStandardItem;
            item->setEditable(false);
            m_model->setItem(row, item);
            setIndexWidget(m_model->index(row, 0), new TitleDetailCell(shown.title, shown.detail));
        }
        m_model->item(row)->setText(shown.title);
        TitleDetailCell *cell = cellAt(row);
        cell->textLabel()->setText(shown.title);
        cell->detailTextLabel()->setText(shown.detail);
        cell->setShowsDisclosure(shown.disclosure);
        setRowHeight(row, 50);
    }
}

TitleDetailCell *GridDetailTable::cellAt(int row) const
{
    return qobject_cast<TitleDetailCell *>(indexWidget(m_model->index(row, 0)));
}

void GridDetailTable::gridChanged()
{
    setRowHeight(0, m_grid->height() + 40);
}

void GridDetailTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    m_grid->fitWidth(viewport()->width());
}
