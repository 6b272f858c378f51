#pragma once

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>

class QModelIndex;
class QTableView;
class QWidget;

// The rows of a table view hold their widgets only while they are in view: a row within the
// margin of the viewport gets its widget from the factory, a row further out lets it go. A list
// of thousands keeps about a screenful of widgets however far it is scrolled. It follows the
// table's scrolling and size and its model's changes by itself; after filling the model a list
// may call update() to have the widgets at once. One per table, the table's child.
class VisibleRowWidgets : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(const QModelIndex &index)>;
    // How far beyond the viewport's edges rows keep (or get) their widgets, in points.
    static constexpr int kMargin = 150;

    VisibleRowWidgets(QTableView *table, Factory factory);

    // Gives the rows in view their widgets and takes them from the rest.
    void update();
    // The rows' content changed: every widget is made again.
    void reset();
    // A widget the list owns for good (a footer row): never taken, never made again.
    void pin(const QModelIndex &index, QWidget *widget);
    // Widgets the rows hold now, pinned ones included.
    int widgetCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleUpdate();
    bool isPinned(const QModelIndex &index) const;

    QPointer<QTableView> m_table;
    Factory m_factory;
    QList<QPersistentModelIndex> m_given;
    QList<QPersistentModelIndex> m_pinned;
    bool m_updateScheduled = false;
};
