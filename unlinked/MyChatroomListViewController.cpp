/*
 * Lists the chatrooms kept in the user defaults dictionary under the current account's key, sorted
 * by name, after two fixed rows. `reloadDataSource` rebuilds `m_dataSource` from the store and
 * `redraw` turns it into frame rows, each room row carrying its `MyChatroom` as the row value.
 * Taps, search results and swipe commits all read that value back, and `forgetChatroom` drops a
 * room from the list, redraws and then removes it from the store. `viewDidLoad` must create the
 * frame and `m_swipe` before the first `redraw`, which uses both.
 */
#include "unlinked/MyChatroomListViewController.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/SubjectListFrame.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SwipeToDelete.h"

#include <QIcon>
#include <QStandardItemModel>

#include <algorithm>

namespace {
// Falls back to the id when the stored name is empty, so a room kept as "r7" with no name is
// listed as "r7".
QString shownName(const MyChatroom &room)
{
    return room.chatroomName.isEmpty() ? room.chatroomId : room.chatroomName;
}
} // namespace

MyChatroomListViewController::MyChatroomListViewController(QObject *parent)
    : SubjectListViewController(parent)
{
}

// An empty user name gives an empty key; then `reloadDataSource` shows no rooms and `removeStored`
// writes nothing.
QString MyChatroomListViewController::storeKey()
{
    const QString username = MessagingClient::shared()->loginInfo().username;
    return username.isEmpty() ? QString() : Format::string(QStringLiteral("OnceJoinedChatrooms_%@"), username);
}

void MyChatroomListViewController::viewDidLoad()
{
    setTitle(Localization::text("title.mychatroom"));
    // Removed from a room or the room destroyed: it is no longer one of the member's rooms.
    // A chat screen leaving its room as it closes is no reason to forget it.
    connect(MessagingClient::shared(), &MessagingClient::leftChatroom, this, [this](const MessagingChatroom &room, LeaveReason reason) {
        if (reason == LeaveReason::Voluntary)
            return;
        // Only a room already in the list is forgotten, so leaving any other room neither redraws
        // nor touches the store.
        const bool remembered = std::any_of(m_dataSource.cbegin(), m_dataSource.cend(),
                                            [&room](const MyChatroom &kept) { return kept.chatroomId == room.chatroomId; });
        if (remembered)
            forgetChatroom(room.chatroomId);
    });

    makeFrame(QStringLiteral("MyChatroomTable"));
    // The header row's value is an empty `QVariant`, which converts to a `MyChatroom` with an
    // empty id, and `openRoom` ignores that; so a tap on the header opens nothing.
    connect(frame(), &SubjectListFrame::rowTapped, this, [this](int row, const QVariant &value) {
        if (row == ChatroomListRow)
            showChatroomList();
        else
            openRoom(value.value<MyChatroom>());
    });
    connect(frame(), &SubjectListFrame::resultTapped, this, [this](const QVariant &value) { openRoom(value.value<MyChatroom>()); });
    // The source lambda copies `m_dataSource` on each call, so search sees rooms forgotten or
    // reloaded since load; results match and show by `chatroomName` only.
    frame()->setSearch(
        [this] {
            QVariantList source;
            for (const MyChatroom &room : std::as_const(m_dataSource))
                source.append(QVariant::fromValue(room));
            return source;
        },
        [](const QVariant &value) { return value.value<MyChatroom>().chatroomName; },
        [](const QVariant &value) {
            return SubjectListFrame::ResultLook{value.value<MyChatroom>().chatroomName, QStringLiteral("groupPublicHeader")};
        });
    // Pulling only ends at once: the list follows the store, not the service.
    connect(frame()->slimeView(), &PullRefreshView::refreshRequested, this, [this] { frame()->slimeView()->endRefresh(); });

    m_swipe = new SwipeToDelete(frame()->tableView());
    // Rows 0 and 1, the chatroom list and the header, cannot be swiped away.
    m_swipe->setCanDelete([](const QModelIndex &index) { return index.row() >= FirstRoomRow; });
    m_swipe->setCommit([this](const QModelIndex &index) {
        // The room is read from the swiped row's value, not from `m_dataSource` by position.
        forgetChatroom(index.data(SubjectListFrame::ValueRole).value<MyChatroom>().chatroomId);
    });

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    // Runs last, once the frame and the swipe helper exist.
    reloadDataSource();
}

void MyChatroomListViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Reloaded on every appearance so rooms stored while another screen was on top show up.
    reloadDataSource();
}

void MyChatroomListViewController::didClose()
{
    if (frame())
        frame()->slimeView()->endRefresh();
}

void MyChatroomListViewController::reloadDataSource()
{
    // Cleared first so a reload replaces the list rather than adding to it.
    m_dataSource.clear();
    const QString key = storeKey();
    const QVariantMap stored = key.isEmpty() ? QVariantMap() : UserDefaults::standardUserDefaults()->dictionaryForKey(key);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Entries with an empty key are skipped; a value that is not text converts to an empty
        // name and so is shown by its id.
        if (!it.key().isEmpty())
            m_dataSource.append(MyChatroom::chatroomWithIdAndName(it.key(), it.value().toString()));
    }
    // `QVariantMap` iterates in key order, so rooms with names equal but for case stay in id
    // order: "Lobby" under "r1" comes before "lobby" under "r2".
    std::stable_sort(m_dataSource.begin(), m_dataSource.end(), [](const MyChatroom &a, const MyChatroom &b) {
        return a.chatroomName.compare(b.chatroomName, Qt::CaseInsensitive) < 0;
    });
    redraw();
}

void MyChatroomListViewController::redraw()
{
    if (!frame())
        return;
    // Any revealed delete button is hidden before the rows it sits on are replaced.
    m_swipe->hideDeleteButton();
    // These two rows come first so room rows start at index `FirstRoomRow`, which the swipe check
    // relies on.
    QList<SubjectListFrame::Row> rows{
        {Localization::text("title.chatroomlist"), QStringLiteral("group_joinpublicgroup"), QVariant()},
        {QString(), QString(), QVariant(), true},
    };
    for (const MyChatroom &room : std::as_const(m_dataSource))
        rows.append({shownName(room), QStringLiteral("groupPublicHeader"), QVariant::fromValue(room)});
    frame()->setRows(rows);
}

void MyChatroomListViewController::forgetChatroom(const QString &chatroomId)
{
    // Every entry with the id is removed; an unknown id leaves the list unchanged but still
    // redraws.
    const auto gone = std::remove_if(m_dataSource.begin(), m_dataSource.end(),
                                     [&chatroomId](const MyChatroom &room) { return room.chatroomId == chatroomId; });
    m_dataSource.erase(gone, m_dataSource.end());
    redraw();
    // The store is edited from its own copy of the dictionary, not rewritten from `m_dataSource`.
    removeStored(chatroomId);
}

void MyChatroomListViewController::removeStored(const QString &chatroomId)
{
    const QString key = storeKey();
    if (key.isEmpty() || chatroomId.isEmpty())
        return;
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    QVariantMap stored = defaults->dictionaryForKey(key);
    // Nothing is written when the id was not stored.
    if (stored.remove(chatroomId) == 0)
        return;
    defaults->setObject(stored, key);
    defaults->synchronize();
}

void MyChatroomListViewController::showChatroomList()
{
    ScreenDirectory::push(navigationController(), Screen::ChatroomList{});
}

void MyChatroomListViewController::openRoom(const MyChatroom &room)
{
    NavigationController *navigation = navigationController();
    // No navigation controller or an empty id leaves the screen as it is.
    if (!navigation || room.chatroomId.isEmpty())
        return;
    // A room remembered without a name opens with an empty title.
    ScreenDirectory::push(navigation, Screen::ChatWith{room.chatroomId, ChatType::Chatroom, room.chatroomName});
}

void MyChatroomListViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
