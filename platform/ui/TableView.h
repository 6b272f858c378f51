#pragma once

#include "platform/ui/TableViewDataSource.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <concepts>
#include <map>

class TableViewCell;

// A scrolling list of rows of their own heights, as a phone's table: heights come from the
// data source for every row, but only the rows on screen hold a cell, and a cell scrolled
// away waits under its reuse identifier for the next row that asks for one.
//     table->setDataSource(this);   // numberOfRows..., heightForRow..., cellForRow...
//     auto *cell = static_cast<MyCell *>(table->dequeueReusableCellWithIdentifier(id));
//     if (!cell) cell = new MyCell(id);
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ScrollPosition { Top, Middle, Bottom };

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, TableViewDataSource>
    void setDataSource(T *dataSource)
    {
        m_dataSourceLifetime = dataSource;
        m_dataSource = dataSource;
        reloadData();
    }

    // Asks the data source for every height again and for the cells on screen.
    void reloadData();
    // The same, then scrolled so `row` stands at `position`: the cells are made once, for
    // the rows shown after the scroll.
    void reloadData(int row, ScrollPosition position);
    // The same for these rows, when their number has not changed.
    void reloadRows(const QList<int> &rows);
    // A waiting cell of that identifier, or nullptr: the data source then makes one.
    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);

    int numberOfRows() const { return int(m_tops.size()) - 1; }
    // The cell showing `row`; nullptr when the row is not on screen.
    TableViewCell *cellForRow(int row) const;
    // Rows holding a cell now, in order.
    QList<int> visibleRows() const;
    // The row under a point of the viewport; -1 when none.
    int rowAtPoint(const QPoint &point) const;
    // The row's place in the content (y from the top of the first row).
    QRect rectForRow(int row) const;
    int contentHeight() const { return m_tops.isEmpty() ? 0 : m_tops.last(); }
    int contentOffset() const;
    // Kept within the content.
    void setContentOffset(int y);
    void scrollToRow(int row, ScrollPosition position);
    // Cells waiting for reuse, for tests.
    int reusableCellCount() const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollRange();
    void layoutCells();
    void enqueue(TableViewCell *cell);

    QPointer<QObject> m_dataSourceLifetime;
    TableViewDataSource *m_dataSource = nullptr;
    // The top of each row, then the content's height.
    QList<int> m_tops{0};
    std::map<int, TableViewCell *> m_visible;
    QHash<QString, QList<TableViewCell *>> m_pool;
    bool m_layoutHeld = false;
};
