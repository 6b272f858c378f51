/*
 * Builds a search bar over a one-column table inside a screen's view, plus a pull control on the
 * table and a search display controller. Each model item carries the row's value and header flag
 * in custom roles, and a cell widget set on the index draws it. A tap on a plain row emits
 * rowTapped with that value. Typing runs a realtime search over whatever the source function
 * returns at that moment. Results are drawn through the look function and emitted by resultTapped
 * when tapped.
 */
#include "contacts/SubjectListFrame.h"

#include "contacts/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"

#include <QColor>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QWidget *makeCell(const QString &text, const QString &image)
{
    auto *cell = new BaseTableViewCell;
    cell->setImage(ImageLibrary::named(image));
    cell->textLabel()->setText(text);
    return cell;
}
} // namespace

SubjectListFrame::SubjectListFrame(ViewController *screen, const QString &tableName)
    : QObject(screen)
    , m_screen(screen)
    , m_model(new QStandardItemModel(0, 1, this))
{
    QWidget *root = screen->view();
    m_searchBar = new EMSearchBar(root);
    QVBoxLayout *layout = m_searchBar->headColumnOf(root);
    m_searchBar->setBackgroundColor(QColor::fromRgbF(0.747f, 0.756f, 0.751f));

    m_tableView = new QTableView(root);
    m_tableView->setObjectName(tableName);
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    // The text colour is transparent so the item's own text, painted under the cell widget, does
    // not show through.
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; color: transparent; }"));
    // Row height is set per row in setRows: 22 for headers and 50 for rows.
    TouchScrolling::makePlainList(m_tableView, 0);
    TouchScrolling::enable(m_tableView);
    layout->addWidget(m_tableView, 1);
    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // Rows are never left selected; a header is no row to open.
        m_tableView->clearSelection();
        // Taps on header bands emit nothing.
        if (!index.data(HeaderRole).toBool())
            Q_EMIT rowTapped(index.row(), index.data(ValueRole));
    });

    m_slimeView = new PullRefreshView(m_tableView);

    m_searchController = new EMSearchDisplayController(m_searchBar, screen);
    m_searchController->setCellForRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) -> QWidget * {
        // Without a look function, each result draws as an empty cell. A row past the end of the
        // results reads as an invalid QVariant.
        const ResultLook look = m_lookOf ? m_lookOf(m_searchController->resultsSource().value(index.row()))
                                         : ResultLook{};
        return makeCell(look.text, look.image);
    });
    m_searchController->setHeightForRowAtIndexPathCompletion([](QTableView *, const QModelIndex &) { return kRowHeight; });
    m_searchController->setDidSelectRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) {
        const QVariant value = m_searchController->resultsSource().value(index.row());
        m_searchBar->resignFirstResponder();
        Q_EMIT resultTapped(value);
    });
    connect(m_searchBar, &EMSearchBar::textDidBeginEditing, this,
            [this] { m_searchBar->setShowsCancelButton(true, true); });
    connect(m_searchBar, &EMSearchBar::searchButtonClicked, this, [this] { m_searchBar->resignFirstResponder(); });
    connect(m_searchBar, &EMSearchBar::textDidChange, this, [this](const QString &text) {
        if (!m_source)
            return;
        // The source is called afresh for each change, so results follow the rows loaded so far.
        // Before setSearch, typing does nothing.
        RealtimeSearchUtil::currentUtil()->realtimeSearch(m_source(), text, m_textOf, this,
                                                          [this](const QVariantList &results) { showResults(results); });
    });
    // Cancel clears the text, stops any search still running, hides the cancel button and leaves
    // search mode.
    connect(m_searchBar, &EMSearchBar::cancelButtonClicked, this, [this] {
        m_searchBar->setText(QString());
        RealtimeSearchUtil::currentUtil()->realtimeSearchStop();
        m_searchBar->resignFirstResponder();
        m_searchBar->setShowsCancelButton(false, true);
        m_searchController->setActive(false);
    });
}

void SubjectListFrame::setRows(const QList<Row> &rows)
{
    // All old rows and their cell widgets are removed before the new ones go in.
    if (m_model->rowCount() > 0)
        m_model->removeRows(0, m_model->rowCount());
    if (rows.isEmpty())
        return;
    // Every item is filled in before any cell widget is set, so each widget lands on an index that
    // already holds its data.
    m_model->insertRows(0, int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const Row &entry = rows.at(row);
        auto *item = new QStandardItem(entry.text);
        item->setEditable(false);
        item->setData(entry.value, ValueRole);
        item->setData(entry.header, HeaderRole);
        m_model->setItem(row, item);
    }
    for (int row = 0; row < rows.size(); ++row) {
        const Row &entry = rows.at(row);
        m_tableView->setRowHeight(row, entry.header ? kHeaderHeight : kRowHeight);
        QWidget *cell = nullptr;
        if (entry.header) {
            // A header gets a plain grey band with no text or image.
            cell = new QWidget;
            cell->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));
        } else {
            cell = makeCell(entry.text, entry.image);
        }
        m_tableView->setIndexWidget(m_model->index(row, 0), cell);
    }
}

void SubjectListFrame::setSearch(std::function<QVariantList()> source, RealtimeSearchUtil::TextOf textOf,
                                 ResultLookOf lookOf)
{
    m_source = std::move(source);
    m_textOf = std::move(textOf);
    m_lookOf = std::move(lookOf);
}

void SubjectListFrame::showResults(const QVariantList &results)
{
    // resultsSource() can be assigned to, so the results are replaced outright and then redrawn.
    m_searchController->resultsSource() = results;
    m_searchController->reloadData();
}
