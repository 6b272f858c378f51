/*
 * A contact picker that lists the messaging buddies who are not blocked, grouped by the pinyin
 * initial of their display names, with a tick box on each row. On save it hands the ticked ones to
 * a delegate. reloadTableView gathers the names on the main thread, sorts them on a worker through
 * QtConcurrent, and sets the data source when the work finishes. makeRow builds each row's widget
 * and shows its tick from m_ticked. rowTapped toggles m_ticked and the visible box, and
 * submitMethod collects the ticked users in section order.
 */
#include "home/CardFriendsCustomController.h"

#include "core/BaseTableViewCell.h"
#include "core/ContactName.h"
#include "core/FormStyle.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewTag.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QtConcurrent>

namespace {
constexpr int kTickSide = 16;
// The avatar and name of the shared row start right of the tick box.
constexpr int kCellInset = 28;

QString displayName(const QString &username)
{
    return ContactName::of(username);
}

void showTick(QPushButton *tick, bool ticked)
{
    tick->setChecked(ticked);
    // An unticked box shows no icon, only its border.
    tick->setIcon(ticked ? QIcon(ImageLibrary::named(QStringLiteral("gx"))) : QIcon());
}

QPushButton *tickOf(QWidget *row)
{
    // A row whose widget has not been made gives null, as does a missing row.
    return row ? qobject_cast<QPushButton *>(ViewTag::viewWithTag(row, CardFriendsCustomController::kTickTag)) : nullptr;
}
} // namespace

CardFriendsCustomController::CardFriendsCustomController(QObject *parent)
    : EMChooseViewController(parent)
{
}

void CardFriendsCustomController::viewDidLoad()
{
    EMChooseViewController::viewDidLoad();
    setTitle(QStringLiteral("选择联系人"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });
    auto *save = new BarButtonItem(QStringLiteral("保存"));
    save->setAction(this, [this] { submitMethod(); });
    navigationItem()->setRightBarButtonItem(save);

    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView());
    reloadTableView();
}

void CardFriendsCustomController::reloadTableView()
{
    // The lists are read here; only copies go to the sectioning, which may take a while.
    m_contactsSource.clear();
    // m_ticked is cleared with the list, so a reload drops every choice made so far.
    m_ticked.clear();
    MessagingClient *client = MessagingClient::shared();
    const QStringList blocked = client->blockedUsers();
    QList<CardFriend> friends;
    for (const Buddy &buddy : client->buddies()) {
        // A blocked user is skipped, and so is a username already taken, so a buddy listed twice
        // shows once.
        if (blocked.contains(buddy.username) || m_contactsSource.contains(buddy.username))
            continue;
        m_contactsSource.append(buddy.username);
        friends.append({buddy.username, displayName(buddy.username)});
    }
    showHudInView(view(), QStringLiteral("读取联系人..."));
    // Owned by the screen: sections that come after it closed are dropped with it.
    auto *watcher = new QFutureWatcher<QList<QStringList>>(this);
    // The result is read before the event loop runs the deleteLater, so it is still valid inside
    // this lambda.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        setDataSource(watcher->result());
        hideHud();
    });
    // The list is captured by value, so the worker only touches its own copy.
    watcher->setFuture(QtConcurrent::run([friends] { return sortDataArray(friends); }));
}

QList<QStringList> CardFriendsCustomController::sortDataArray(const QList<CardFriend> &friends)
{
    // Each friend is filed under the initial of the pinyin of its nickname, as
    // LetterSections::byInitial groups it.
    const QList<QList<CardFriend>> filed = LetterSections::file(
        friends, [](const CardFriend &buddy) { return Pinyin::pinyinFromChineseString(buddy.nickname); },
        LetterSections::byInitial<CardFriend>);
    QList<QStringList> groups;
    groups.reserve(filed.size());
    for (const QList<CardFriend> &group : filed) {
        QStringList usernames;
        usernames.reserve(group.size());
        for (const CardFriend &buddy : group)
            usernames.append(buddy.username);
        groups.append(usernames);
    }
    return groups;
}

QWidget *CardFriendsCustomController::makeRow(const QString &record)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("CardFriendRow"));
    // The username is stored on the row widget under the "username" property.
    row->setProperty("username", record);
    // Opaque: the item's own text lies beneath.
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setStyleSheet(QStringLiteral("#CardFriendRow { background: white; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kCellInset, 0, 0, 0);
    auto *cell = new BaseTableViewCell(row);
    cell->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
    cell->setUsername(record);
    layout->addWidget(cell);
    // The box only shows the mark: a tap anywhere on the row goes to the list.
    auto *tick = new QPushButton(row);
    ViewTag::set(tick, kTickTag);
    tick->setCheckable(true);
    // Clicks pass through the box to the list item beneath, so they reach rowTapped.
    tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    tick->setFocusPolicy(Qt::NoFocus);
    // The box is centred vertically: (kRowHeight - 16) / 2 from the top. The icon is 12 by 12,
    // inside a 2px border.
    tick->setGeometry(12, (kRowHeight - kTickSide) / 2, kTickSide, kTickSide);
    tick->setIconSize(QSize(kTickSide - 4, kTickSide - 4));
    tick->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid #009e6f; background: white; padding: 0; }"));
    // Reading m_ticked lets a row that is made again still show its choice.
    showTick(tick, m_ticked.contains(record));
    // Raised so the box stays above the cell that the layout places beside it.
    tick->raise();
    return row;
}

void CardFriendsCustomController::rowTapped(const QString &record)
{
    const bool ticked = !m_ticked.contains(record);
    if (ticked)
        m_ticked.insert(record);
    else
        m_ticked.remove(record);
    // Only the box changes; the row is not remade.
    const int row = rowOfRecord(record);
    // rowOfRecord returns -1 for a record that is not listed, and then nothing is drawn; m_ticked
    // has already changed.
    if (QPushButton *tick = row < 0 ? nullptr : tickOf(tableView()->indexWidget(model()->index(row, 0))))
        showTick(tick, ticked);
}

bool CardFriendsCustomController::showsTick(const QString &username) const
{
    const int row = rowOfRecord(username);
    const QPushButton *tick = row < 0 ? nullptr : tickOf(tableView()->indexWidget(model()->index(row, 0)));
    // The box is read from the row's widget, not from m_ticked, so a row without a widget reports
    // false.
    return tick && tick->isChecked();
}

void CardFriendsCustomController::submitMethod()
{
    QVariantList chosen;
    // Walking dataSource keeps the list's order rather than the order of taps, and a ticked name
    // no longer listed is left out.
    for (const QStringList &group : dataSource()) {
        for (const QString &username : group) {
            if (m_ticked.contains(username))
                chosen.append(QVariantMap{{QStringLiteral("username"), username}, {QStringLiteral("nickname"), displayName(username)}});
        }
    }
    // The delegate is called only when both pointers are set. The page goes back whether or not it
    // is called.
    if (m_delegateLifetime && m_delegate)
        m_delegate->callBackCardFriendsSelect(chosen);
    backPage();
}

void CardFriendsCustomController::backPage()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
