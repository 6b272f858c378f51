/*
 * Keeps index widgets only on table rows within kMargin of the viewport. Scroll value changes
 * update at once; range, size and model changes go through scheduleUpdate, which folds them into
 * one queued update. Each update drops indexes whose rows are gone, takes widgets from rows that
 * left the band and asks the factory for widgets on rows in the band that have none. Pinned rows
 * are tracked apart from given ones, so they are never taken or made again.
 */
#include "platform/ui/VisibleRowWidgets.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QScrollBar>
#include <QTableView>

VisibleRowWidgets::VisibleRowWidgets(QTableView *table, Factory factory)
    : QObject(table)
    , m_table(table)
    , m_factory(std::move(factory))
{
    // Scrolling updates synchronously, so widgets are in place as rows come into view.
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &VisibleRowWidgets::update);
    connect(table->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VisibleRowWidgets::scheduleUpdate);
    if (QAbstractItemModel *model = table->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &VisibleRowWidgets::scheduleUpdate);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &VisibleRowWidgets::scheduleUpdate);
        connect(model, &QAbstractItemModel::modelReset, this, &VisibleRowWidgets::scheduleUpdate);
        connect(model, &QAbstractItemModel::layoutChanged, this, &VisibleRowWidgets::scheduleUpdate);
    }
    table->viewport()->installEventFilter(this);
}

void VisibleRowWidgets::scheduleUpdate()
{
    // A burst of model changes (a page of rows, their heights) comes to one update.
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // A direct update() in between clears the flag, so the queued call then does nothing.
        if (m_updateScheduled)
            update();
    }, Qt::QueuedConnection);
}

bool VisibleRowWidgets::isPinned(const QModelIndex &index) const
{
    for (const QPersistentModelIndex &pinned : m_pinned) {
        if (pinned == index)
            return true;
    }
    return false;
}

void VisibleRowWidgets::update()
{
    m_updateScheduled = false;
    QTableView *table = m_table;
    QAbstractItemModel *model = table ? table->model() : nullptr;
    // Rows gone from the model took their widgets with them.
    m_given.removeIf([](const QPersistentModelIndex &index) { return !index.isValid(); });
    m_pinned.removeIf([](const QPersistentModelIndex &index) { return !index.isValid(); });
    if (!model || model->rowCount() == 0)
        return;
    const int rows = model->rowCount();
    const int height = table->viewport()->height();
    // Example: with viewport height 600 the band covers rows meeting y from -150 to 750; rowAt
    // gives -1 where no row lies, so the band then starts at the top row or ends at the last row.
    int first = table->rowAt(-kMargin);
    if (first < 0)
        first = table->rowAt(0) < 0 ? 0 : table->rowAt(0);
    int last = table->rowAt(height + kMargin);
    if (last < 0)
        last = rows - 1;

    // Out of reach: the widget goes (the view deletes it).
    for (qsizetype i = m_given.size() - 1; i >= 0; --i) {
        const int row = m_given.at(i).row();
        if (row >= first && row <= last)
            continue;
        const QModelIndex index = m_given.takeAt(i);
        table->setIndexWidget(index, nullptr);
    }
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, 0);
        // Hidden rows, rows already holding any widget and pinned rows are skipped; a null factory
        // result leaves the row empty and untracked.
        if (table->isRowHidden(row) || table->indexWidget(index) || isPinned(index))
            continue;
        if (QWidget *widget = m_factory ? m_factory(index) : nullptr) {
            table->setIndexWidget(index, widget);
            m_given.append(index);
        }
    }
}

void VisibleRowWidgets::reset()
{
    // Every given widget is taken, so the update that follows asks the factory again; pinned
    // widgets stay.
    if (QTableView *table = m_table) {
        for (const QPersistentModelIndex &index : std::as_const(m_given)) {
            if (index.isValid())
                table->setIndexWidget(index, nullptr);
        }
    }
    m_given.clear();
    update();
}

void VisibleRowWidgets::pin(const QModelIndex &index, QWidget *widget)
{
    if (!m_table || !index.isValid())
        return;
    // A given widget at that row stops being tracked; setIndexWidget then replaces it, and update
    // never takes the pinned one away.
    m_given.removeAll(QPersistentModelIndex(index));
    if (!isPinned(index))
        m_pinned.append(index);
    m_table->setIndexWidget(index, widget);
}

int VisibleRowWidgets::widgetCount() const
{
    int count = 0;
    for (const QList<QPersistentModelIndex> *list : {&m_given, &m_pinned}) {
        for (const QPersistentModelIndex &index : *list) {
            // Counts only entries whose row still exists and still holds a widget.
            if (index.isValid() && m_table && m_table->indexWidget(index))
                ++count;
        }
    }
    return count;
}

bool VisibleRowWidgets::eventFilter(QObject *, QEvent *event)
{
    // A viewport resize changes which rows fall in the band.
    if (event->type() == QEvent::Resize)
        scheduleUpdate();
    return false;
}
