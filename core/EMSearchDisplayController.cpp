/*
 * Lays a results title and table over a view controller's view, shown only while the search is
 * active and the bar holds text. The table's model holds no data of its own: it counts
 * resultsSource(), and each row's widget comes from the cell block through VisibleRowWidgets, with
 * a blank cell as the fallback. Clicks, and selection changes in multiple-selection style, go to
 * the select and deselect blocks. reloadData resets the model and sets the row heights again. An
 * event filter on the view keeps the title and table below the bar as the view resizes.
 */
#include "core/EMSearchDisplayController.h"

#include "core/EMSearchBar.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QItemSelectionModel>
#include <QTableView>

namespace {
// Rows only: each shows the widget the list makes for it.
class ResultsModel : public QAbstractListModel {
public:
    ResultsModel(EMSearchDisplayController *owner)
        : QAbstractListModel(owner)
        , m_owner(owner)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: only the invisible root has rows. The count is read from the owner's
        // results on every call, so the model must be reset after the results change.
        return parent.isValid() ? 0 : int(m_owner->resultsSource().size());
    }

    // There is no data; each row's content is its widget.
    QVariant data(const QModelIndex &, int = Qt::DisplayRole) const override { return {}; }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // In multiple selection, only rows approved by the can-edit block are selectable. Other
        // styles mark every row selectable, but the table's NoSelection mode keeps any selection
        // from forming.
        if (m_owner->editingStyle() != EMSearchDisplayController::EditingStyleMultipleSelection
            || m_owner->canEditRow(index))
            flags |= Qt::ItemIsSelectable;
        return flags;
    }

    void reset()
    {
        // An empty reset makes the views ask for rowCount again.
        beginResetModel();
        endResetModel();
    }

private:
    EMSearchDisplayController *m_owner;
};

// The cell of a list that gave no cell block: blank, with its bottom line.
QWidget *blankCell()
{
    auto *cell = new QWidget;
    cell->setAutoFillBackground(true);
    auto *line = new QWidget(cell);
    line->setObjectName(QStringLiteral("bottomLineView"));
    line->setStyleSheet(QStringLiteral("background: rgba(207, 210, 213, 0.7);"));
    // The line sits on the last pixel of a row of default height. It is 2000 px wide so it spans
    // the row at any table width, and the cell clips it.
    line->setGeometry(0, EMSearchDisplayController::kDefaultRowHeight - 1, 2000, 1);
    return cell;
}
} // namespace

EMSearchDisplayController::EMSearchDisplayController(EMSearchBar *searchBar, ViewController *contentsController)
    : QObject(contentsController)
    , m_searchBar(searchBar)
    , m_contents(contentsController)
    , m_titleLabel(new PlainLabel(Localization::text("searchResults"), contentsController->view()))
    , m_table(new QTableView(contentsController->view()))
    , m_model(new ResultsModel(this))
{
    // The results' title heads the table as a section header does.
    m_titleLabel->setObjectName(QStringLiteral("SearchResultsTitle"));
    m_titleLabel->setFont(TextLayout::systemFont(14));
    m_titleLabel->setContentsMargins(10, 0, 10, 0);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel { background: rgb(224, 224, 224); color: #454545; }"));
    m_titleLabel->hide();
    m_table->setObjectName(QStringLiteral("SearchResultsTable"));
    m_table->setModel(m_model);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setShowGrid(false);
    m_table->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_table, 0);
    TouchScrolling::enable(m_table);
    m_table->hide();
    // A long list of results makes its rows as they come into view.
    m_rows = new VisibleRowWidgets(m_table, [this](const QModelIndex &index) -> QWidget * {
        // The cell block may return null, and then the blank cell is used.
        QWidget *cell = m_cell ? m_cell(m_table, index) : nullptr;
        return cell ? cell : blankCell();
    });
    // The controller starts in delete style, which puts the table in NoSelection mode.
    setEditingStyle(EditingStyleDelete);

    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // Outside multiple selection, a click counts as the selection. In multiple selection the
        // selection handler reports it instead, so one tap is not reported twice.
        if (m_editingStyle != EditingStyleMultipleSelection && m_didSelect)
            m_didSelect(m_table, index);
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                if (m_editingStyle != EditingStyleMultipleSelection)
                    return;
                // Deselections are reported before selections, one call per changed index; with a
                // single column that is once per row.
                for (const QModelIndex &index : deselected.indexes()) {
                    if (m_didDeselect)
                        m_didDeselect(m_table, index);
                }
                for (const QModelIndex &index : selected.indexes()) {
                    if (m_didSelect)
                        m_didSelect(m_table, index);
                }
            });

    connect(searchBar, &EMSearchBar::textDidBeginEditing, this, [this] { setActive(true); });
    // Text typed into the bar puts the search in use even when the field never took the focus.
    connect(searchBar, &EMSearchBar::textDidChange, this, [this](const QString &text) {
        // Clearing the text hides the table but leaves the search active, so the next character
        // typed shows the results again.
        if (!text.isEmpty())
            m_active = true;
        updateVisibility();
    });
    // The filter on the view lets the table follow the view's resizes.
    contentsController->view()->installEventFilter(this);
}

void EMSearchDisplayController::setEditingStyle(int style)
{
    m_editingStyle = style;
    // Only multiple selection lets the table hold a selection at all.
    m_table->setSelectionMode(style == EditingStyleMultipleSelection ? QAbstractItemView::MultiSelection
                                                                     : QAbstractItemView::NoSelection);
}

bool EMSearchDisplayController::canEditRow(const QModelIndex &index) const
{
    // Without a can-edit block no row is editable, so in multiple selection no row can be
    // selected.
    return m_canEdit && m_canEdit(m_table, index);
}

int EMSearchDisplayController::rowHeight(const QModelIndex &index) const
{
    return m_height ? m_height(m_table, index) : kDefaultRowHeight;
}

void EMSearchDisplayController::reloadData()
{
    // Selection changes of the reset are no member's taps.
    const QSignalBlocker quiet(m_table->selectionModel());
    static_cast<ResultsModel *>(m_model)->reset();
    // The reset puts rows back at the default height, so each row's height is set again
    // afterwards.
    for (int row = 0; row < m_results.size(); ++row)
        m_table->setRowHeight(row, rowHeight(m_model->index(row, 0)));
    m_rows->update();
}

void EMSearchDisplayController::setActive(bool active)
{
    m_active = active;
    updateVisibility();
}

void EMSearchDisplayController::updateVisibility()
{
    // Focusing an empty bar makes the search active but shows nothing until the first character is
    // typed.
    const bool shown = m_active && m_searchBar && !m_searchBar->text().isEmpty();
    if (shown) {
        placeTable();
        // The table is raised, then the title, so both sit over the content and the title stays on
        // top.
        m_table->raise();
        m_titleLabel->raise();
    }
    m_table->setVisible(shown);
    m_titleLabel->setVisible(shown);
}

void EMSearchDisplayController::placeTable()
{
    if (!m_contents || !m_searchBar)
        return;
    QWidget *view = m_contents->view();
    // When the bar is a direct child of the view, the results start just below it, because
    // bottom() is inclusive. A bar at y 0 that is 44 high gives a top of 44. Otherwise the results
    // start at the view's top.
    const int top = m_searchBar->parentWidget() == view ? m_searchBar->geometry().bottom() + 1 : 0;
    m_titleLabel->setGeometry(0, top, view->width(), kTitleHeight);
    // The height is clamped at 0 for a view shorter than the bar and title together.
    m_table->setGeometry(0, top + kTitleHeight, view->width(), qMax(0, view->height() - top - kTitleHeight));
}

bool EMSearchDisplayController::eventFilter(QObject *, QEvent *event)
{
    // The table is re-placed only while it is visible, because updateVisibility places it whenever
    // it is shown. Returning false lets the view handle its resize as usual.
    if (event->type() == QEvent::Resize && m_table->isVisible())
        placeTable();
    return false;
}
