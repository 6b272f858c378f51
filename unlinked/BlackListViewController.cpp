/*
 * Lists the user names blocked on the messaging service, filed into letter sections, with a
 * section index, pull-to-refresh and swipe-to-unblock. reloadDataSource fetches the list and files
 * it with sortDataArray into m_dataSource and m_sectionTitles, and redraw rebuilds the model from
 * those two. Each model row is either a section header, marked by HeaderRole, or a user, whose
 * name sits in UsernameRole. The swipe, the index bar and the row lookups all tell the rows apart
 * by these roles. unblock changes the service first and drops the name from m_dataSource only on
 * success.
 */
#include "unlinked/BlackListViewController.h"

#include "core/BaseTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/SwipeToDelete.h"
#include "platform/ui/TouchScrolling.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// The model exists from construction, before the view loads. For that reason redraw checks for the
// table rather than the model.
BlackListViewController::BlackListViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

BlackListViewController::~BlackListViewController() = default;

void BlackListViewController::viewDidLoad()
{
    setTitle(Localization::text("friend.black"));
    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QTableView(root);
    m_tableView->setObjectName(QStringLiteral("BlackListTable"));
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    TouchScrolling::makePlainList(m_tableView, 0);
    TouchScrolling::enable(m_tableView);
    layout->addWidget(m_tableView);

    m_indexBar = new SectionIndexBar(m_tableView);
    connect(m_indexBar, &SectionIndexBar::titleTapped, this, [this](const QString &title) {
        // A title with no header row in the table gives -1, and the tap is ignored.
        const int row = rowOfSectionHeader(title);
        if (row >= 0)
            m_tableView->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
    });

    m_swipe = new SwipeToDelete(m_tableView);
    // Header rows cannot be swiped; any other row unblocks the user name it holds.
    m_swipe->setCanDelete([](const QModelIndex &index) { return !index.data(HeaderRole).toBool(); });
    m_swipe->setCommit([this](const QModelIndex &index) { unblock(index.data(UsernameRole).toString()); });

    m_slimeView = new PullRefreshView(m_tableView);
    connect(m_slimeView, &PullRefreshView::refreshRequested, this, &BlackListViewController::reloadDataSource);
    // The first load shows as a refresh.
    m_slimeView->beginRefresh();
}

void BlackListViewController::didClose()
{
    if (m_slimeView)
        m_slimeView->endRefresh();
}

void BlackListViewController::reloadDataSource()
{
    // The rows stay as they are until the service answers.
    MessagingClient::shared()->fetchBlockedUsers(this, [this](const MessagingResult<QStringList> &result) {
        if (m_slimeView)
            m_slimeView->endRefresh();
        if (result.error) {
            showHint(result.error->description);
            return;
        }
        // On success the sections are replaced wholesale; on failure the previous rows stay.
        m_dataSource = sortDataArray(result.value);
        redraw();
    });
}

QList<QStringList> BlackListViewController::sortDataArray(const QStringList &usernames)
{
    // The titles are refilled here, so section i of the returned list goes with title i, which is
    // the pairing redraw relies on.
    m_sectionTitles = Pinyin::sectionTitles();
    // Filed by the user name itself, not by the nickname its row shows.
    return LetterSections::file(usernames, [](const QString &username) { return Pinyin::pinyinFromChineseString(username); },
                                LetterSections::byInitial<QString>);
}

void BlackListViewController::redraw()
{
    if (!m_tableView)
        return;
    // Hidden first, because the row its button belongs to is about to be removed.
    m_swipe->hideDeleteButton();
    m_model->clear();
    // QStandardItemModel::clear also resets the column count to 0, so the single column is
    // restored here.
    m_model->setColumnCount(1);
    for (qsizetype section = 0; section < m_dataSource.size(); ++section) {
        const QStringList &group = m_dataSource.at(section);
        // An empty section gets no header row, so neither rowOfSectionHeader nor the index bar
        // finds its letter.
        if (group.isEmpty())
            continue;
        // value() gives an empty title if there are fewer titles than sections.
        const QString title = m_sectionTitles.value(section);
        auto *header = new QStandardItem(title);
        header->setEditable(false);
        header->setData(true, HeaderRole);
        m_model->appendRow(header);
        // Each row is sized and given its widget right after appendRow, while its index is known.
        m_tableView->setRowHeight(header->row(), SectionIndexBar::kHeaderHeight);
        m_tableView->setIndexWidget(header->index(), SectionIndexBar::makeHeader(title));
        for (const QString &username : group) {
            auto *item = new QStandardItem(username);
            item->setEditable(false);
            item->setData(username, UsernameRole);
            m_model->appendRow(item);
            m_tableView->setRowHeight(item->row(), kRowHeight);
            auto *cell = new BaseTableViewCell;
            cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
            cell->setUsername(username);
            m_tableView->setIndexWidget(item->index(), cell);
        }
    }
    m_indexBar->setTitles(LetterSections::nonEmptyTitles(m_dataSource));
}

void BlackListViewController::unblock(const QString &username)
{
    // Only one unblock is in flight at a time; another swipe is ignored until the answer comes.
    if (m_busy || username.isEmpty())
        return;
    m_busy = true;
    // The row stays under the waiting indicator until the service answers.
    showHudInView(view(), Localization::text("wait"));
    MessagingClient::shared()->setBlocked(username, false, this, [this, username](const MessagingStatus &error) {
        m_busy = false;
        hideHud();
        if (error) {
            showHint(error->description);
            return;
        }
        // The name is removed from every section, with no new fetch. A section left empty loses
        // its header on redraw.
        for (QStringList &group : m_dataSource)
            group.removeAll(username);
        redraw();
    });
}

int BlackListViewController::rowOfUsername(const QString &username) const
{
    // A linear scan over all rows. Header rows are skipped, so a letter header never matches a
    // user name.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!index.data(HeaderRole).toBool() && index.data(UsernameRole).toString() == username)
            return row;
    }
    return -1;
}

int BlackListViewController::rowOfSectionHeader(const QString &title) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // Headers are matched by their display text, which is the section title.
        if (index.data(HeaderRole).toBool() && index.data().toString() == title)
            return row;
    }
    return -1;
}
