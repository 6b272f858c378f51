/*
 * Lists the service's public groups in pages of kPageSize, keeping a cursor for the next page. The
 * group rows and the search sit in the frame that makeFrame builds. A first-page request (at view
 * load or on a pull) replaces the list, and each later page is appended when the last row scrolls
 * into view. A generation counter drops replies that belong to a list since replaced, and a
 * separate lookup counter does the same for searches by exact id. Tapping a row or a search result
 * pushes the group's detail page.
 */
#include "contacts/PublicGroupListViewController.h"

#include "contacts/PublicGroupDetailViewController.h"
#include "core/SubjectListFrame.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {
QString shownName(const MessagingGroup &group)
{
    // A group with no subject is listed under its id.
    return group.subject.isEmpty() ? group.groupId : group.subject;
}

QList<SubjectListFrame::Row> rowsOf(const QList<MessagingGroup> &groups)
{
    QList<SubjectListFrame::Row> rows;
    rows.reserve(groups.size());
    for (const MessagingGroup &group : groups)
        rows.append({shownName(group), QStringLiteral("groupPublicHeader"), QVariant::fromValue(group)});
    return rows;
}
} // namespace

PublicGroupListViewController::PublicGroupListViewController(QObject *parent)
    : SubjectListViewController(parent)
{
}

void PublicGroupListViewController::viewDidLoad()
{
    setTitle(Localization::text("title.publicGroup"));
    makeFrame(QStringLiteral("PublicGroupTable"));
    // Under the last group, scrolling with the list: it says whether more follows only there.
    m_footerView = new GettingMoreFooterView;
    // The footer is 50 high, the same height as a row.
    frame()->setFooterView(m_footerView, 50);

    connect(frame(), &SubjectListFrame::rowTapped, this,
            [this](int, const QVariant &value) { openGroup(value.value<MessagingGroup>()); });
    connect(frame(), &SubjectListFrame::resultTapped, this,
            [this](const QVariant &value) { openGroup(value.value<MessagingGroup>()); });
    // The source lambda runs on each keystroke, so the search always covers the pages loaded so
    // far. Results take the public or private image from each group's flag.
    frame()->setSearch(
        [this] {
            QVariantList source;
            for (const MessagingGroup &group : std::as_const(m_dataSource))
                source.append(QVariant::fromValue(group));
            return source;
        },
        [](const QVariant &value) { return value.value<MessagingGroup>().subject; },
        [](const QVariant &value) {
            const MessagingGroup group = value.value<MessagingGroup>();
            return SubjectListFrame::ResultLook{
                group.subject, group.isPublic ? QStringLiteral("groupPublicHeader") : QStringLiteral("groupPrivateHeader")};
        });
    // The frame makes its own connection to this signal, which gives up the keyboard. This handler
    // adds the lookup by exact id.
    connect(frame()->searchBar(), &EMSearchBar::searchButtonClicked, this,
            &PublicGroupListViewController::searchButtonClicked);
    connect(frame()->searchBar(), &EMSearchBar::cancelButtonClicked, this, &PublicGroupListViewController::cancelLookup);
    // The pull control is closed as soon as the request is sent. The loading indicator, not the
    // control, shows the wait for the reply.
    connect(frame()->slimeView(), &PullRefreshView::refreshRequested, this, [this] {
        reloadDataSource();
        frame()->slimeView()->endRefresh();
    });
    QTableView *table = frame()->tableView();
    // Scrolling moves the value. A change in content or viewport height moves the range, so a
    // short list can ask for more without any scroll.
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PublicGroupListViewController::loadMoreIfShown);
    connect(table->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &PublicGroupListViewController::loadMoreIfShown);

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    reloadDataSource();
}

void PublicGroupListViewController::didClose()
{
    if (frame())
        frame()->slimeView()->endRefresh();
}

void PublicGroupListViewController::reloadDataSource()
{
    // Any indicator still up from an earlier reload is removed first, so only one is ever shown.
    hideHud();
    showHudInView(view(), Localization::text("loadData"));
    // With no cursor, loadMoreIfShown returns at once, so no next-page request goes out until the
    // new first page has arrived.
    m_cursor.clear();
    const int generation = ++m_generation;
    MessagingClient::shared()->fetchPublicGroups(
        QString(), kPageSize, this, [this, generation](const MessagingResult<GroupPage> &result) {
            if (generation != m_generation)
                return; // a later first page is on its way
            hideHud();
            if (!result.ok()) {
                // The rows already shown stay, but the cursor is empty, so no further page is
                // asked for until the next reload.
                m_footerView->setState(GettingMoreFooterView::Failed);
                return;
            }
            m_dataSource = result.value.groups;
            m_cursor = result.value.cursor;
            redraw();
            // An empty cursor means the service has no page after this one.
            m_footerView->setState(m_cursor.isEmpty() ? GettingMoreFooterView::NoMore : GettingMoreFooterView::HasMore);
            // If the first page does not fill the viewport, the next page is asked for right away.
            loadMoreIfShown();
        });
}

void PublicGroupListViewController::redraw()
{
    frame()->setRows(rowsOf(m_dataSource));
}

void PublicGroupListViewController::loadMoreIfShown()
{
    if (!frame() || m_isGettingMore || m_cursor.isEmpty() || m_dataSource.isEmpty())
        return;
    QTableView *table = frame()->tableView();
    const int last = int(m_dataSource.size()) - 1;
    // rowViewportPosition is the top of the last row measured from the viewport's top. For
    // example, with a 500-high viewport and 50-high rows, 8 rows put the last one at 350, so the
    // next page is fetched. 50 rows put it at 2450, so nothing happens until the user scrolls.
    if (table->rowViewportPosition(last) >= table->viewport()->height())
        return; // the last row is not in view yet
    m_footerView->setState(GettingMoreFooterView::Loading);
    m_isGettingMore = true;
    // This captures the generation without raising it, because a next page belongs to the list
    // that is already shown.
    const int generation = m_generation;
    MessagingClient::shared()->fetchPublicGroups(
        m_cursor, kPageSize, this, [this, generation](const MessagingResult<GroupPage> &result) {
            // The flag is cleared on every reply, stale ones too, so it cannot stay stuck after a
            // reload.
            m_isGettingMore = false;
            // A page of the list before a refresh would land after the fresh first page.
            if (generation != m_generation)
                return;
            if (!result.ok()) {
                // The cursor stays: the same page is asked for when the last row shows again.
                m_footerView->setState(GettingMoreFooterView::Failed);
                return;
            }
            m_dataSource.append(result.value.groups);
            m_cursor = result.value.cursor;
            frame()->appendRows(rowsOf(result.value.groups));
            m_footerView->setState(m_cursor.isEmpty() ? GettingMoreFooterView::NoMore : GettingMoreFooterView::HasMore);
        });
}

void PublicGroupListViewController::searchButtonClicked()
{
    // Realtime search already has matches by subject, so the search button adds nothing.
    EMSearchDisplayController *search = frame()->searchController();
    if (!search->resultsSource().isEmpty())
        return;
    const QString typed = frame()->searchBar()->text();
    // An exact id match among the loaded groups is shown with no request to the service.
    for (const MessagingGroup &group : std::as_const(m_dataSource)) {
        if (group.groupId == typed) {
            frame()->showResults({QVariant::fromValue(group)});
            return;
        }
    }
    // The indicator covers what lies under the search bar, whose cancel button stays in reach.
    QTableView *results = search->searchResultsTableView();
    showHudInView(results->isVisible() ? results : frame()->tableView(), Localization::text("searching"));
    // Each lookup gets a new number, so only the reply to the latest one that was not given up is
    // used.
    const int lookup = ++m_lookup;
    m_lookingUp = true;
    MessagingClient::shared()->findPublicGroup(typed, this, [this, lookup](const MessagingResult<MessagingGroup> &result) {
        if (lookup != m_lookup)
            return;
        m_lookingUp = false;
        hideHud();
        // Any failed reply is reported as not found.
        if (!result.ok()) {
            showHint(Localization::text("notFound"));
            return;
        }
        frame()->showResults({QVariant::fromValue(result.value)});
    });
}

void PublicGroupListViewController::cancelLookup()
{
    if (!m_lookingUp)
        return;
    m_lookingUp = false;
    // Raising the counter makes the pending reply fail the check in the lookup callback, so it is
    // dropped.
    ++m_lookup;
    hideHud();
}

void PublicGroupListViewController::openGroup(const MessagingGroup &group)
{
    NavigationController *navigation = navigationController();
    // With no navigation controller or no group id, nothing opens.
    if (!navigation || group.groupId.isEmpty())
        return;
    auto *detail = new PublicGroupDetailViewController(group.groupId);
    // The title is the raw subject, which may be empty, unlike the row text, which falls back to
    // the id.
    detail->setTitle(group.subject);
    navigation->pushViewController(detail, true);
}

void PublicGroupListViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
