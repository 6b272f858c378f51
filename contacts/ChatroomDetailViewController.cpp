/*
 * Shows one chatroom's occupants as a grid of avatars, above rows for its id, description and
 * occupant count. viewDidLoad builds the table and starts a single fetch. The answer replaces the
 * held room and its occupant list, then reloadDataSource copies that list into the grid's source,
 * redraws and hides the progress HUD. The page offers no actions besides going back.
 */
#include "contacts/ChatroomDetailViewController.h"

#include "contacts/GridDetailTable.h"
#include "contacts/OccupantGridView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>
#include <QVBoxLayout>

ChatroomDetailViewController::ChatroomDetailViewController(const QString &chatroomId, QObject *parent)
    : ViewController(parent)
    , m_chatroom(MessagingChatroom::withId(chatroomId))
{
}

OccupantGridView *ChatroomDetailViewController::scrollView() const
{
    // Null until viewDidLoad creates the table.
    return m_table ? m_table->grid() : nullptr;
}

QStandardItemModel *ChatroomDetailViewController::model() const
{
    return m_table ? m_table->detailModel() : nullptr;
}

void ChatroomDetailViewController::viewDidLoad()
{
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    QWidget *root = view();
    root->setObjectName(QStringLiteral("ChatroomDetail"));
    root->setStyleSheet(QStringLiteral("#ChatroomDetail { background: white; }"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new GridDetailTable(root);
    m_table->setObjectName(QStringLiteral("ChatroomDetailTable"));
    layout->addWidget(m_table);
    fetchChatroomInfo();
}

void ChatroomDetailViewController::fetchChatroomInfo()
{
    showHudInView(view(), Localization::text("loadData"));
    // One request brings the room with its occupants.
    MessagingClient::shared()->fetchChatroom(m_chatroom.chatroomId, this, [this](const MessagingResult<MessagingChatroom> &result) {
        // The title and occupants change only on success. reloadDataSource runs either way, so the
        // HUD is hidden and the grid drawn even after a failure.
        if (result.ok()) {
            m_chatroom = result.value;
            setTitle(m_chatroom.subject);
            m_occupants = m_chatroom.occupants;
        }
        reloadDataSource();
        if (!result.ok())
            showHint(Localization::text("chatroom.fetchInfoFail"));
    });
}

void ChatroomDetailViewController::reloadDataSource()
{
    // The grid's source is a copy of the occupants, so the grid can be redrawn from it on its own.
    m_dataSource = m_occupants;
    refreshScrollView();
    hideHud();
}

void ChatroomDetailViewController::refreshScrollView()
{
    // The count row uses the number of occupants listed, not a count field from the service. For
    // example, 7 names in a room of 100 shows "7 / 100".
    scrollView()->reload(m_dataSource);
    m_table->gridChanged();
    m_table->setRows({
        {Localization::text("chatroom.id"), m_chatroom.chatroomId},
        {Localization::text("chatroom.description"), m_chatroom.description},
        {Localization::text("chatroom.occupantCount"),
         Format::string(QStringLiteral("%i / %i"), int(m_occupants.size()), m_chatroom.maxOccupantsCount)},
    });
}

void ChatroomDetailViewController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
