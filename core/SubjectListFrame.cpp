/*
 * Builds a screen's list: a search bar above a table backed by a QStandardItemModel, whose rows
 * carry value, header, image and footer flags in custom roles. VisibleRowWidgets supplies each
 * row's widget from a builder function. setRows and appendRows change the rows and then rerun any
 * current search. setSearch provides the data source and the text and look functions for live
 * search, whose results appear in the search display controller and come back through
 * resultTapped. Taps on plain rows emit rowTapped with the row's value.
 */
#include "core/SubjectListFrame.h"

#include "core/BaseTableViewCell.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisibleRowWidgets.h"

#include <QColor>
#include <QHeaderView>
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

// Parented to the screen, so it lives as long as the screen's object; the model is parented to
// this frame.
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
    // Transparent text hides the model's own display text, so only the row widgets show.
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; color: transparent; }"));
    TouchScrolling::makePlainList(m_tableView, 0);
    // Rows are 50 high unless they say otherwise: thousands of rows need no height of their own.
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    TouchScrolling::enable(m_tableView);
    layout->addWidget(m_tableView, 1);
    connect(m_tableView, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // Rows are never left selected; a header or the footer is no row to open.
        m_tableView->clearSelection();
        // Only the row's value is sent; its text and image stay in the model.
        if (!index.data(HeaderRole).toBool() && !index.data(FooterRole).toBool())
            Q_EMIT rowTapped(index.row(), index.data(ValueRole));
    });
    m_rows = new VisibleRowWidgets(m_tableView, [](const QModelIndex &index) -> QWidget * {
        // A header row becomes a plain grey band; every other row is a cell built from its
        // DisplayRole text and ImageRole image name.
        if (index.data(HeaderRole).toBool()) {
            auto *band = new QWidget;
            band->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));
            return band;
        }
        return makeCell(index.data(Qt::DisplayRole).toString(), index.data(ImageRole).toString());
    });

    m_slimeView = new PullRefreshView(m_tableView);

    m_searchController = new EMSearchDisplayController(m_searchBar, screen);
    m_searchController->setCellForRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) -> QWidget * {
        // Without a look function each result shows an empty cell; value() gives an invalid
        // QVariant for a row out of range.
        const ResultLook look = m_lookOf ? m_lookOf(m_searchController->resultsSource().value(index.row()))
                                         : ResultLook{};
        return makeCell(look.text, look.image);
    });
    m_searchController->setHeightForRowAtIndexPathCompletion([](QTableView *, const QModelIndex &) { return kRowHeight; });
    m_searchController->setDidSelectRowAtIndexPathCompletion([this](QTableView *, const QModelIndex &index) {
        const QVariant value = m_searchController->resultsSource().value(index.row());
        // The keyboard goes away before the signal, so a handler that opens a screen does not find
        // it still up.
        m_searchBar->resignFirstResponder();
        Q_EMIT resultTapped(value);
    });
    connect(m_searchBar, &EMSearchBar::textDidBeginEditing, this,
            [this] { m_searchBar->setShowsCancelButton(true, true); });
    connect(m_searchBar, &EMSearchBar::searchButtonClicked, this, [this] { m_searchBar->resignFirstResponder(); });
    connect(m_searchBar, &EMSearchBar::textDidChange, this, &SubjectListFrame::search);
    connect(m_searchBar, &EMSearchBar::cancelButtonClicked, this, [this] {
        // Clears the text, stops any pending live search, hides the cancel button and leaves the
        // results view.
        m_searchBar->setText(QString());
        RealtimeSearchUtil::currentUtil()->realtimeSearchStop();
        m_searchBar->resignFirstResponder();
        m_searchBar->setShowsCancelButton(false, true);
        m_searchController->setActive(false);
    });
}

int SubjectListFrame::rowCount() const
{
    // The footer is the model's last row but is not counted, so this is also the insertion index
    // just before it.
    return m_model->rowCount() - (m_footer ? 1 : 0);
}

QList<QStandardItem *> SubjectListFrame::itemsOf(const QList<Row> &rows) const
{
    QList<QStandardItem *> items;
    items.reserve(rows.size());
    for (const Row &entry : rows) {
        auto *item = new QStandardItem(entry.text);
        item->setEditable(false);
        // Each item holds its value, header flag and image name in the custom roles; the text is
        // the display role.
        item->setData(entry.value, ValueRole);
        item->setData(entry.header, HeaderRole);
        item->setData(entry.image, ImageRole);
        items.append(item);
    }
    return items;
}

void SubjectListFrame::insertRows(int at, const QList<Row> &rows)
{
    // An empty list adds nothing and skips the widget update.
    if (rows.isEmpty())
        return;
    const QList<QStandardItem *> items = itemsOf(rows);
    // One insertion for the lot: the view and its widgets hear of it once.
    auto *root = m_model->invisibleRootItem();
    root->insertRows(at, items);
    for (int row = 0; row < rows.size(); ++row) {
        // Header rows get kHeaderHeight; other rows keep the default kRowHeight. Example:
        // inserting [header, plain] at 3 gives row 3 the header height.
        if (rows.at(row).header)
            m_tableView->setRowHeight(at + row, kHeaderHeight);
    }
    m_rows->update();
}

void SubjectListFrame::setRows(const QList<Row> &rows)
{
    // Removes only the content rows, so the footer stays last.
    if (const int old = rowCount(); old > 0)
        m_model->removeRows(0, old);
    insertRows(0, rows);
    searchAgain();
}

void SubjectListFrame::appendRows(const QList<Row> &rows)
{
    // New rows go in before the footer, because rowCount excludes it.
    insertRows(rowCount(), rows);
    searchAgain();
}

void SubjectListFrame::search(const QString &text)
{
    // With no source set, nothing is searched and the shown results stay as they are.
    if (!m_source)
        return;
    // The list is read from m_source at each call, so results reflect its current rows.
    RealtimeSearchUtil::currentUtil()->realtimeSearch(m_source(), text, m_textOf, this,
                                                      [this](const QVariantList &results) { showResults(results); });
}

// Results follow the list they were found in: a group dissolved or left while its result
// shows goes from them, and a new one that matches comes.
void SubjectListFrame::searchAgain()
{
    // Only reruns when the bar holds text.
    if (m_searchBar && !m_searchBar->text().isEmpty())
        search(m_searchBar->text());
}

void SubjectListFrame::setFooterView(QWidget *footer, int height)
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    item->setData(true, FooterRole);
    m_model->appendRow(item);
    // The footer row gets the height given here and its widget is pinned to that index; setting
    // m_footer drops it from rowCount.
    m_tableView->setRowHeight(m_model->rowCount() - 1, height);
    m_footer = footer;
    m_rows->pin(item->index(), footer);
}

void SubjectListFrame::setSearch(std::function<QVariantList()> source, RealtimeSearchUtil::TextOf textOf,
                                 ResultLookOf lookOf)
{
    // The functions are kept and used from the next search on.
    m_source = std::move(source);
    m_textOf = std::move(textOf);
    m_lookOf = std::move(lookOf);
}

void SubjectListFrame::showResults(const QVariantList &results)
{
    // The results are replaced in full before the reload.
    m_searchController->resultsSource() = results;
    m_searchController->reloadData();
}
