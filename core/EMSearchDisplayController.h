#pragma once

#include "platform/ui/VisibleRowWidgets.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

class EMSearchBar;
class QAbstractListModel;
class QLabel;
class QModelIndex;
class QTableView;
class ViewController;

// The results table a searchable list lays over itself, under the title "searchResults", while
// its search bar is in use and holds text. The list fills `resultsSource` and reloads; cells, heights, editability and
// selection come from the list's blocks, each optional.
class EMSearchDisplayController : public QObject {
    Q_OBJECT
public:
    enum EditingStyle { EditingStyleNone = 0, EditingStyleDelete = 1, EditingStyleInsert = 2, EditingStyleMultipleSelection = 3 };

    using CellBlock = std::function<QWidget *(QTableView *table, const QModelIndex &index)>;
    using RowPredicate = std::function<bool(QTableView *table, const QModelIndex &index)>;
    using HeightBlock = std::function<int(QTableView *table, const QModelIndex &index)>;
    using RowBlock = std::function<void(QTableView *table, const QModelIndex &index)>;

    static constexpr int kDefaultRowHeight = 50;
    // The band over the results that names them ("searchResults").
    static constexpr int kTitleHeight = 22;

    // Lives with `contentsController`, over whose view the results show.
    EMSearchDisplayController(EMSearchBar *searchBar, ViewController *contentsController);

    EMSearchBar *searchBar() const { return m_searchBar; }
    QTableView *searchResultsTableView() const { return m_table; }
    QLabel *searchResultsTitleLabel() const { return m_titleLabel; }
    // The rows' widgets, made while in view.
    VisibleRowWidgets *rowWidgets() const { return m_rows; }
    // One row per entry, in order.
    QVariantList &resultsSource() { return m_results; }
    const QVariantList &resultsSource() const { return m_results; }
    // Redraws every result row from `resultsSource`.
    void reloadData();

    int editingStyle() const { return m_editingStyle; }
    // Multiple selection ticks rows, selecting and deselecting them; the other styles select on tap.
    void setEditingStyle(int style);

    void setCellForRowAtIndexPathCompletion(CellBlock block) { m_cell = std::move(block); }
    void setCanEditRowAtIndexPath(RowPredicate block) { m_canEdit = std::move(block); }
    void setHeightForRowAtIndexPathCompletion(HeightBlock block) { m_height = std::move(block); }
    void setDidSelectRowAtIndexPathCompletion(RowBlock block) { m_didSelect = std::move(block); }
    void setDidDeselectRowAtIndexPathCompletion(RowBlock block) { m_didDeselect = std::move(block); }

    bool canEditRow(const QModelIndex &index) const;
    int rowHeight(const QModelIndex &index) const;

    // Active while the member searches: the results cover the list once there is text.
    bool isActive() const { return m_active; }
    void setActive(bool active);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateVisibility();
    void placeTable();

    QPointer<EMSearchBar> m_searchBar;
    QPointer<ViewController> m_contents;
    QLabel *m_titleLabel;
    QTableView *m_table;
    QAbstractListModel *m_model;
    VisibleRowWidgets *m_rows = nullptr;
    QVariantList m_results;
    int m_editingStyle = EditingStyleDelete;
    CellBlock m_cell;
    RowPredicate m_canEdit;
    HeightBlock m_height;
    RowBlock m_didSelect;
    RowBlock m_didDeselect;
    bool m_active = false;
};
