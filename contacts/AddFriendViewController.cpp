/*
 * Runs the add-friend search: the typed login name is checked against the member's own name and
 * the pending requests, then looked up on the server, and the one record found is listed as an
 * AddFriendCell row. A tap on that row's button asks for a message in an alert and sends a friend
 * request to the row's login name. The widgets exist only after viewDidLoad, so searchAction,
 * showResults and cellAtRow check for them. m_lookup numbers each search so only the newest reply
 * fills m_dataSource, from which showResults rebuilds the table.
 */
#include "contacts/AddFriendViewController.h"

#include "contacts/AddFriendCell.h"
#include "contacts/ApplyViewController.h"
#include "contacts/FriendRequest.h"
#include "core/AppServer.h"
#include "core/EMAlertView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kSearchHeaderHeight = 60;

void showPrompt(const QString &message)
{
    // A prompt with a single OK button and no action.
    EMAlertView::showAlertWithTitle(Localization::text("prompt"), message, {}, Localization::text("ok"), {});
}
} // namespace

AddFriendViewController::AddFriendViewController(QObject *parent)
    : ViewController(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

void AddFriendViewController::viewDidLoad()
{
    setTitle(Localization::text("friend.add"));
    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: #ececec;"));
    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(back);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The search band: a white strip of 50 with the field and the button, then 10 of grey.
    auto *header = new QWidget(root);
    header->setObjectName(QStringLiteral("headerView"));
    header->setFixedHeight(kSearchHeaderHeight);
    auto *strip = new QWidget(header);
    strip->setObjectName(QStringLiteral("searchStrip"));
    strip->setStyleSheet(QStringLiteral("#searchStrip { background: white; }"));
    auto *headerLayout = new QVBoxLayout(header);
    // The bottom margin of 60 − 50 = 10 leaves the root's grey showing below the white strip.
    headerLayout->setContentsMargins(0, 0, 0, kSearchHeaderHeight - 50);
    headerLayout->addWidget(strip);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 0, 10, 0);
    stripLayout->setSpacing(15);
    m_textField = new QLineEdit(strip);
    m_textField->setFixedHeight(50);
    m_textField->setFont(TextLayout::systemFont(16));
    m_textField->setPlaceholderText(QStringLiteral("请输入手机号"));
    m_textField->setClearButtonEnabled(true);
    m_textField->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: none; }"));
    // The Done key only hides the keyboard.
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { endEditing(); });
    stripLayout->addWidget(m_textField, 1);
    auto *search = new QPushButton(QStringLiteral("查找"), strip);
    search->setObjectName(QStringLiteral("searchButton"));
    search->setFixedSize(60, 35);
    search->setFont(TextLayout::systemFont(16));
    search->setFocusPolicy(Qt::NoFocus);
    search->setStyleSheet(
        QStringLiteral("QPushButton { background: #009e6f; color: white; border: none; border-radius: 4px; }"));
    connect(search, &QPushButton::clicked, this, &AddFriendViewController::searchAction);
    stripLayout->addWidget(search);
    layout->addWidget(header);

    m_tableView = new QTableView(root);
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setShowGrid(false);
    m_tableView->setStyleSheet(QStringLiteral("QTableView { background: rgb(224, 224, 224); }"));
    TouchScrolling::makePlainList(m_tableView, 50);
    layout->addWidget(m_tableView, 1);
}

AddFriendCell *AddFriendViewController::cellAtRow(int row) const
{
    // Null before viewDidLoad has made the table, and for rows out of range.
    if (!m_tableView || row < 0 || row >= m_model->rowCount())
        return nullptr;
    // The cell is the index widget set in showResults; the cast gives null for any other widget.
    return qobject_cast<AddFriendCell *>(m_tableView->indexWidget(m_model->index(row, 0)));
}

void AddFriendViewController::searchAction()
{
    // The keyboard is hidden even when the search stops early below.
    endEditing();
    const QString text = m_textField ? m_textField->text() : QString();
    // Empty text sends nothing and leaves the current list as it is.
    if (text.isEmpty())
        return;
    if (text == MessagingClient::shared()->loginInfo().username) {
        showPrompt(Localization::text("friend.notAddSelf"));
        return;
    }
    // A member whose friend request is already in the apply list gets a prompt instead of a new
    // search.
    for (const ApplyEntity &apply : ApplyViewController::shareController()->dataSource()) {
        if (apply.style == ApplyEntity::FriendRequest && apply.applicantUsername == text) {
            showPrompt(Format::string(Localization::text("friend.repeatInvite"), text));
            return;
        }
    }
    // The list is emptied and shown before the request, so no earlier result stays visible while
    // waiting.
    m_dataSource.clear();
    showResults();
    // Each reply keeps the number of its own search and is compared with the latest one.
    const quint64 lookup = ++m_lookup;
    ServerRequest request;
    request.path = QStringLiteral("shop/member/memberByLoginName.ajax");
    request.parameters = QVariantMap{{QStringLiteral("loginName"), text}};
    request.log = ServerRequest::Log::Count;
    AppServer::send(this, request, [this, lookup](const ServerReply &reply) {
        // An earlier lookup that answers late is not listed over the latest one.
        if (lookup != m_lookup)
            return;
        const QVariantMap record = reply.dataMap();
        // An empty record, as when nobody is found, leaves the list empty; otherwise exactly one
        // row is shown.
        if (!record.isEmpty())
            m_dataSource = {record};
        showResults();
    });
}

void AddFriendViewController::showResults()
{
    if (!m_tableView)
        return;
    m_model->removeRows(0, m_model->rowCount());
    for (int row = 0; row < m_dataSource.size(); ++row) {
        const QVariantMap &record = m_dataSource.at(row);
        // The item holds the name for the model; the cell widget set below covers it.
        auto *item = new QStandardItem(record.value(QStringLiteral("memberName")).toString());
        item->setEditable(false);
        m_model->appendRow(item);
        auto *cell = new AddFriendCell;
        const QString head = record.value(QStringLiteral("head")).toString();
        // An empty head path gives a null URL so the placeholder image shows; otherwise the path
        // is resolved through AppServer.
        RemoteImageCache::shared()->setImageWithURL(cell->imageView(), head.isEmpty() ? QUrl() : AppServer::urlForPath(head),
                                                    ImageLibrary::named(QStringLiteral("chatListCellHead")));
        cell->textLabel()->setText(record.value(QStringLiteral("memberName")).toString());
        cell->setLoginName(record.value(QStringLiteral("loginName")).toString());
        // The cell reports its tap back through friendCell.
        cell->setAddFriendCellDelegate(this);
        m_tableView->setIndexWidget(item->index(), cell);
    }
}

void AddFriendViewController::friendCell(AddFriendCell *cell)
{
    // The tapped row's member, not whatever is listed first by now.
    const QString username = cell->loginName();
    // A row without a login name does nothing, and the request also stops when refuseWithAlert
    // returns true for that name.
    if (username.isEmpty() || FriendRequest::refuseWithAlert(username, username))
        return;
    auto *prompt = new EMAlertView(
        QString(), Localization::text("saySomething"),
        [this, username, keep = hold()](int index, EMAlertView *alert) {
            // Cancel sends nothing.
            if (index == alert->cancelButtonIndex())
                return;
            // Without a text field the message is sent as empty, which picks the default invite
            // text.
            sendFriendApply(username, alert->textFieldAtIndex(0) ? alert->textFieldAtIndex(0)->text() : QString());
        },
        Localization::text("cancel"), {Localization::text("ok")});
    // The plain-text style supplies the field read at index 0.
    prompt->setAlertViewStyle(AlertView::Style::PlainTextInput);
    prompt->show();
}

void AddFriendViewController::sendFriendApply(const QString &username, const QString &typed)
{
    const QString self = MessagingClient::shared()->loginInfo().username;
    // With nothing typed the localized invite carries the member's own user name; otherwise the
    // message is that name, a full-width colon, then the typed text.
    const QString message = typed.isEmpty() ? Format::string(Localization::text("friend.somebodyInvite"), self)
                                            : Format::string(QStringLiteral("%@：%@"), self, typed);
    FriendRequest::send(this, username, message);
}

void AddFriendViewController::backPage()
{
    // Back does nothing unless the screen sits in a navigation controller.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
