/*
 * Lists every chatroom the messaging client returns and opens the tapped one as a chatroom chat.
 * viewDidLoad wires the list frame's taps and search results to openRoom. It gives the frame's
 * search the rooms as its source and each room's subject as the text to match. Pull to refresh and
 * view load both run reloadDataSource, whose answer replaces m_dataSource and redraws the rows.
 * Destroyed rooms are dropped from the list as the client reports them.
 */
#include "contacts/ChatroomListViewController.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/SubjectListFrame.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>
#include <QStandardItemModel>

ChatroomListViewController::ChatroomListViewController(QObject *parent)
    : SubjectListViewController(parent)
{
}

void ChatroomListViewController::viewDidLoad()
{
    setTitle(Localization::text("title.chatroomlist"));
    connect(MessagingClient::shared(), &MessagingClient::leftChatroom, this,
            [this](const MessagingChatroom &room, LeaveReason reason) {
                // A member removed from a room may still open it; a destroyed room is gone.
                if (reason != LeaveReason::Destroyed)
                    return;
                // Rooms are matched by id; only the first matching entry is removed, and an
                // unknown room leaves the list untouched.
                const auto it = std::find_if(m_dataSource.begin(), m_dataSource.end(), [&room](const MessagingChatroom &kept) {
                    return kept.chatroomId == room.chatroomId;
                });
                if (it == m_dataSource.end())
                    return;
                m_dataSource.erase(it);
                redraw();
            });

    makeFrame(QStringLiteral("ChatroomTable"));
    connect(frame(), &SubjectListFrame::rowTapped, this,
            [this](int, const QVariant &value) { openRoom(value.value<MessagingChatroom>()); });
    connect(frame(), &SubjectListFrame::resultTapped, this,
            [this](const QVariant &value) { openRoom(value.value<MessagingChatroom>()); });
    // The search takes its source afresh from m_dataSource on each call, so it searches the rooms
    // currently held.
    frame()->setSearch(
        [this] {
            QVariantList source;
            for (const MessagingChatroom &room : std::as_const(m_dataSource))
                source.append(QVariant::fromValue(room));
            return source;
        },
        [](const QVariant &value) { return value.value<MessagingChatroom>().subject; },
        [](const QVariant &value) {
            return SubjectListFrame::ResultLook{value.value<MessagingChatroom>().subject,
                                                QStringLiteral("groupPublicHeader")};
        });
    // The pull indicator stops as soon as the request is sent, not when the answer comes back; the
    // HUD covers the wait.
    connect(frame()->slimeView(), &PullRefreshView::refreshRequested, this, [this] {
        reloadDataSource();
        frame()->slimeView()->endRefresh();
    });

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    reloadDataSource();
}

void ChatroomListViewController::didClose()
{
    // A pull still running when the page closes is ended here.
    if (frame())
        frame()->slimeView()->endRefresh();
}

void ChatroomListViewController::reloadDataSource()
{
    // Any HUD already showing is hidden first, so a refresh during a load leaves a single HUD.
    hideHud();
    showHudInView(view(), Localization::text("loadData"));
    MessagingClient::shared()->fetchChatrooms(this, [this](const MessagingResult<QList<MessagingChatroom>> &result) {
        hideHud();
        if (!result.ok()) {
            // The rooms shown stay; the member learns the list could not be loaded.
            showHint(Localization::text("loadDataFailed"));
            return;
        }
        // The list is replaced whole, in the service's order.
        m_dataSource = result.value;
        redraw();
    });
}

void ChatroomListViewController::redraw()
{
    QList<SubjectListFrame::Row> rows;
    rows.reserve(m_dataSource.size());
    for (const MessagingChatroom &room : std::as_const(m_dataSource)) {
        // A room with an empty subject is listed by its id so its row is never blank.
        rows.append({room.subject.isEmpty() ? room.chatroomId : room.subject, QStringLiteral("groupPublicHeader"),
                     QVariant::fromValue(room)});
    }
    frame()->setRows(rows);
}

void ChatroomListViewController::openRoom(const MessagingChatroom &room)
{
    NavigationController *navigation = navigationController();
    // Rooms without an id are not opened.
    if (!navigation || room.chatroomId.isEmpty())
        return;
    ScreenDirectory::push(navigation, Screen::ChatWith{room.chatroomId, ChatType::Chatroom, room.subject});
}

void ChatroomListViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
