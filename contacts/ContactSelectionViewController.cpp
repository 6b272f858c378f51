/*
 * Lets the member tick buddies to add to a group and hands the new picks to its delegate. The
 * buddy list is loaded once and shown in two places: the main table, and a search table filled as
 * the member types. Each row carries its username as a property, so refreshTicks can redraw every
 * tick from m_selectedContacts. The footer strip redraws a tile per pick. Names on the block list
 * count as picked but cannot be unticked, and they are never passed to the delegate.
 */
#include "contacts/ContactSelectionViewController.h"

#include "contacts/EMRemarkImageView.h"
#include "core/BaseTableViewCell.h"
#include "core/ContactName.h"
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/TextLayout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// The footer is 50 px tall; the tick column is 38 px wide.
constexpr int kFooterHeight = 50;
constexpr int kTickWidth = 38;

// A row of the chooser: the tick mark, then the buddy's avatar and display name.
QWidget *chooserRow(const QString &username)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("ChooserRow"));
    // refreshTicks reads this property to learn which user a row shows.
    row->setProperty("username", username);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tick = new PlainLabel(row);
    tick->setObjectName(QStringLiteral("tick"));
    tick->setFixedWidth(kTickWidth);
    tick->setAlignment(Qt::AlignCenter);
    tick->setFont(TextLayout::systemFont(16));
    layout->addWidget(tick);
    auto *cell = new BaseTableViewCell(row);
    cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
    cell->setUsername(username);
    // Asks for the display name when the row is built, so the cell can show it once it is known.
    UserProfileManager::sharedInstance()->askName(username);
    layout->addWidget(cell, 1);
    return row;
}

void showTick(QWidget *row, bool ticked, bool fixed)
{
    if (auto *tick = row ? row->findChild<QLabel *>(QStringLiteral("tick")) : nullptr) {
        // isTicked compares against this exact mark, so the two must stay the same.
        tick->setText(ticked ? QStringLiteral("✓") : QStringLiteral("○"));
        // A member already in the group is ticked for good: a lighter disc than a choice's,
        // dark enough that the white tick still reads (3.4 : 1).
        tick->setStyleSheet(ticked ? QStringLiteral("color: white; background: %1; border-radius: 11px; margin: 14px 8px;")
                                         .arg(fixed ? QStringLiteral("#6a92a0") : QStringLiteral("#0a5268"))
                                   : QStringLiteral("color: #949494; background: transparent;"));
    }
}
} // namespace

ContactSelectionViewController::ContactSelectionViewController(const QStringList &blockSelectedUsernames, QObject *parent)
    : EMChooseViewController(parent)
    , m_blockSelectedUsernames(blockSelectedUsernames)
{
    // Filed under their name's letter as the contact list files them; within a letter the user
    // names (phone numbers) are ordered as text.
    setObjectComparisonStringBlock(&ContactName::letterKey);
    // Within one letter, names compare case-insensitively, so "ann" comes before "Bob".
    setComparisonObjectSelector([](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

bool ContactSelectionViewController::isBlockUsername(const QString &username) const
{
    // An empty name is never treated as a group member.
    return !username.isEmpty() && m_blockSelectedUsernames.contains(username);
}

void ContactSelectionViewController::viewDidLoad()
{
    EMChooseViewController::viewDidLoad();
    setTitle(Localization::text("title.chooseContact"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { this->back(); });
    navigationItem()->setLeftBarButtonItem(back);

    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: white;"));
    m_searchBar = new EMSearchBar(root);
    m_searchBar->setPlaceholder(Localization::text("search"));

    m_footerView = new QWidget(root);
    m_footerView->setObjectName(QStringLiteral("footerView"));
    m_footerView->setStyleSheet(QStringLiteral("#footerView { background: rgba(207, 210, 213, 0.7); }"));
    m_footerScrollView = new QScrollArea(m_footerView);
    m_footerScrollView->setFrameShape(QFrame::NoFrame);
    m_footerScrollView->setStyleSheet(QStringLiteral("background: transparent;"));
    m_footerScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footerScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footerScrollView->setWidget(new QWidget);
    m_doneButton = new QPushButton(Localization::text("ok"), m_footerView);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setFocusPolicy(Qt::NoFocus);
    m_doneButton->setFont(TextLayout::systemFont(14));
    m_doneButton->setStyleSheet(QStringLiteral("QPushButton { background: rgb(10, 82, 104); color: white; border: none; }"));
    connect(m_doneButton, &QPushButton::clicked, this, &ContactSelectionViewController::doneAction);

    // Every resize of the view lays out the children again through eventFilter.
    root->installEventFilter(this);
    placeViews();
    setUpSearch();
    loadDataSource();

    // The group's members come ticked; names not among the buddies are passed over.
    for (const QString &username : std::as_const(m_blockSelectedUsernames)) {
        // Only members who are also buddies get ticked. Each is added once, so the list holds no
        // duplicates.
        if (m_contactsSource.contains(username) && !m_selectedContacts.contains(username))
            m_selectedContacts.append(username);
    }
    refreshTicks();
    if (!m_selectedContacts.isEmpty())
        reloadFooterView();
}

bool ContactSelectionViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::Resize)
        placeViews();
    return EMChooseViewController::eventFilter(watched, event);
}

void ContactSelectionViewController::placeViews()
{
    if (!m_footerView)
        return;
    // For example, at 400 × 700 the footer fills y 650–700 and the strip is 300 px wide starting
    // at x 10. The done button sits at x 320 and is 70 px wide, and the table fills the space
    // between the search bar and the footer.
    const int width = view()->width();
    const int height = view()->height();
    m_searchBar->setGeometry(0, 0, width, EMSearchBar::kHeight);
    m_footerView->setGeometry(0, height - kFooterHeight, width, kFooterHeight);
    m_footerScrollView->setGeometry(10, 0, width - 100, kFooterHeight - 5);
    m_doneButton->setGeometry(width - 80, 8, 70, kFooterHeight - 16);
    tableView()->setGeometry(0, EMSearchBar::kHeight, width, height - EMSearchBar::kHeight - kFooterHeight);
    reloadFooterView();
}

void ContactSelectionViewController::loadDataSource()
{
    showHudInView(view(), Localization::text("loadData"));
    // The list is rebuilt from the client's buddies, keeping only friends and skipping repeated
    // names.
    m_contactsSource.clear();
    // Every buddy the member follows, in the service's order; the blocked list is not asked.
    for (const Buddy &buddy : MessagingClient::shared()->buddies()) {
        if (buddy.isFriend() && !m_contactsSource.contains(buddy.username))
            m_contactsSource.append(buddy.username);
    }
    setRecords(m_contactsSource);
    hideHud();
}

void ContactSelectionViewController::setUpSearch()
{
    m_searchController = new EMSearchDisplayController(m_searchBar, this);
    m_searchController->setEditingStyle(EMSearchDisplayController::EditingStyleMultipleSelection);
    // Maps a row of the search table to the username at that row in the search results; a row past
    // the end gives an empty name.
    const auto resultAt = [this](const QModelIndex &index) { return m_searchController->resultsSource().value(index.row()).toString(); };
    m_searchController->setCellForRowAtIndexPathCompletion([this, resultAt](QTableView *, const QModelIndex &index) {
        const QString username = resultAt(index);
        QWidget *row = chooserRow(username);
        showTick(row, m_selectedContacts.contains(username), isBlockUsername(username));
        return row;
    });
    m_searchController->setHeightForRowAtIndexPathCompletion([](QTableView *, const QModelIndex &) { return kRowHeight; });
    // Group members' rows in the search table cannot be edited, so they cannot be unselected
    // there.
    m_searchController->setCanEditRowAtIndexPath([this, resultAt](QTableView *, const QModelIndex &index) {
        return !isBlockUsername(resultAt(index));
    });
    m_searchController->setDidSelectRowAtIndexPathCompletion([this, resultAt](QTableView *, const QModelIndex &index) {
        setChosen(resultAt(index), true);
    });
    m_searchController->setDidDeselectRowAtIndexPathCompletion([this, resultAt](QTableView *, const QModelIndex &index) {
        setChosen(resultAt(index), false);
    });
    connect(m_searchBar, &EMSearchBar::textDidBeginEditing, this, [this] {
        m_searchBar->setShowsCancelButton(true, true);
        m_searchBar->setCancelButtonTitle(Localization::text("ok"));
    });
    connect(m_searchBar, &EMSearchBar::searchButtonClicked, this, [this] { m_searchBar->resignFirstResponder(); });
    connect(m_searchBar, &EMSearchBar::textDidChange, this, [this](const QString &text) {
        QVariantList source;
        for (const QString &username : std::as_const(m_contactsSource))
            source.append(username);
        // The chooser matches user names, not nicknames.
        RealtimeSearchUtil::currentUtil()->realtimeSearch(source, text, {}, this, [this](const QVariantList &results) {
            // After new results arrive, rows already picked are selected again with the selection
            // model's signals blocked, so re-marking them emits no selection signals.
            m_searchController->resultsSource() = results;
            m_searchController->reloadData();
            QTableView *table = m_searchController->searchResultsTableView();
            const QSignalBlocker quiet(table->selectionModel());
            for (int row = 0; row < results.size(); ++row) {
                if (m_selectedContacts.contains(results.at(row).toString()))
                    table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select);
            }
        });
    });
    connect(m_searchBar, &EMSearchBar::cancelButtonClicked, this, [this] {
        // Cancelling clears the text, stops the search, hides the cancel button and closes the
        // results.
        m_searchBar->setText(QString());
        RealtimeSearchUtil::currentUtil()->realtimeSearchStop();
        m_searchBar->resignFirstResponder();
        m_searchBar->setShowsCancelButton(false, true);
        m_searchController->setActive(false);
    });
}

QWidget *ContactSelectionViewController::makeRow(const QString &record)
{
    QWidget *row = chooserRow(record);
    showTick(row, m_selectedContacts.contains(record), isBlockUsername(record));
    return row;
}

void ContactSelectionViewController::rowTapped(const QString &record)
{
    // The group's members stay ticked.
    if (isBlockUsername(record))
        return;
    // A tap toggles the pick: an unpicked buddy is added and a picked one removed.
    setChosen(record, !m_selectedContacts.contains(record));
}

void ContactSelectionViewController::setChosen(const QString &username, bool chosen)
{
    // Nothing happens for an empty name, for an attempt to untick a group member, or when the pick
    // already has the requested state.
    if (username.isEmpty() || (!chosen && isBlockUsername(username)) || m_selectedContacts.contains(username) == chosen)
        return;
    if (chosen)
        m_selectedContacts.append(username);
    else
        m_selectedContacts.removeAll(username);
    refreshTicks();
    reloadFooterView();
}

bool ContactSelectionViewController::isTicked(const QString &username) const
{
    // Returns false for a name with no row in the main table, or whose row widget has not been
    // built.
    const int row = rowOfRecord(username);
    if (row < 0)
        return false;
    const QWidget *widget = tableView()->indexWidget(model()->index(row, 0));
    const auto *tick = widget ? widget->findChild<QLabel *>(QStringLiteral("tick")) : nullptr;
    return tick && tick->text() == QStringLiteral("✓");
}

void ContactSelectionViewController::refreshTicks()
{
    // Ticks are redrawn in both the main table and the search table, if it exists, so the two
    // always agree.
    for (QTableView *table : {tableView(), m_searchController ? m_searchController->searchResultsTableView() : nullptr}) {
        if (!table)
            continue;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            QWidget *widget = table->indexWidget(table->model()->index(row, 0));
            const QString username = widget ? widget->property("username").toString() : QString();
            if (!username.isEmpty())
                showTick(widget, m_selectedContacts.contains(username), isBlockUsername(username));
        }
    }
}

QList<EMRemarkImageView *> ContactSelectionViewController::footerTiles() const
{
    if (!m_footerScrollView)
        return {};
    return m_footerScrollView->widget()->findChildren<EMRemarkImageView *>(Qt::FindDirectChildrenOnly);
}

void ContactSelectionViewController::reloadFooterView()
{
    if (!m_footerScrollView)
        return;
    QWidget *strip = m_footerScrollView->widget();
    // Old tiles are deleted and the strip rebuilt. Tiles are squares the strip's height: with a 45
    // px strip and three picks, the strip is 135 px wide with tiles at x 0, 45 and 90.
    qDeleteAll(strip->findChildren<EMRemarkImageView *>(Qt::FindDirectChildrenOnly));
    const int side = m_footerScrollView->height();
    strip->resize(side * int(m_selectedContacts.size()), side);
    for (int i = 0; i < m_selectedContacts.size(); ++i) {
        auto *tile = new EMRemarkImageView(strip);
        tile->setGeometry(side * i, 0, side, side);
        tile->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
        tile->setRemark(m_selectedContacts.at(i));
        tile->show();
    }
    // With no picks the button reads "ok"; otherwise it shows the count through the localized
    // "doneWithCount" format.
    m_doneButton->setText(m_selectedContacts.isEmpty()
                              ? Localization::text("ok")
                              : Format::string(Localization::text("doneWithCount"), int(m_selectedContacts.size())));
}

void ContactSelectionViewController::doneAction()
{
    if (EMChooseViewDelegate *target = delegate()) {
        QStringList chosen;
        // Group members are filtered out, so the delegate receives only the new picks.
        for (const QString &username : std::as_const(m_selectedContacts)) {
            if (!isBlockUsername(username))
                chosen.append(username);
        }
        // A delegate that refuses keeps the chooser open with its picks. With no delegate, the
        // page simply closes.
        if (!target->viewControllerDidFinishSelectedSources(this, chosen))
            return;
    }
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(false);
}

void ContactSelectionViewController::back()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
