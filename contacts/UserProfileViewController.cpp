/*
 * Builds and lays out another member's profile page. viewDidLoad creates the widgets once inside a
 * scroll area over the view, layOut places them and fills them from m_userInfo, and getUserInfo
 * asks the app server for the member record. The record starts empty, so the first layout shows
 * empty rows; a non-empty reply is kept, the page is laid out again, and the avatar and the
 * profile cache are updated. layOut also runs on every resize of the view, through the event
 * filter installed on it. The footer button and the head button lead to the chat, friend-request
 * and photo-browser methods, and the browser reads the photo list through the two delegate
 * methods.
 */
#include "contacts/UserProfileViewController.h"

#include "contacts/FriendRequest.h"
#include "core/Age.h"
#include "core/AppServer.h"
#include "core/DimmingView.h"
#include "core/FormStyle.h"
#include "core/HeadImage.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/UserProfileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {
// Vertical step of the head row: its panel is 6 shorter (from 5 to 84), and the value rows start
// at this y.
constexpr int kHeadRowHeight = 85;
// Height the footer adds to the content when it is shown; its button sits 15 down and is 50 high.
constexpr int kProfileFooterHeight = 70;

// True only when the messaging client's buddy list has an entry with this user name that is also a
// friend; an entry that is not a friend does not count. The list is scanned on every call.
bool isBuddy(const QString &username)
{
    for (const Buddy &buddy : MessagingClient::shared()->buddies()) {
        if (buddy.username == username && buddy.isFriend())
            return true;
    }
    return false;
}

// Reads the record's value under `key` as text; a missing key, or a value that cannot convert to
// QString, gives a null string, which the rows treat as empty.
QString text(const QVariantMap &record, const char *key)
{
    const QVariant value = record.value(QLatin1String(key));
    return value.canConvert<QString>() ? value.toString() : QString();
}

// One caption and the record key its value comes from. The order of kValueRows is the order of the
// rows on screen, of m_valueLabels, and of m_panels after the head panel.
struct ValueRow {
    const char *title;
    const char *key;
};
constexpr ValueRow kValueRows[] = {{"地区", "areCityName"}, {"个性签名", "signed"}, {"喜好牌类", "playIds"}};
} // namespace

UserProfileViewController::UserProfileViewController(const QString &username, QObject *parent)
    : ViewController(parent)
    , m_username(username)
{
}

// Keeps the first three and the last four characters of an 11-character name (mid(7) takes
// characters 7 to 10): "abcdefghijk" gives "ID：abc***hijk". A name of any other length, including
// an empty one, is shown whole.
QString UserProfileViewController::maskedId(const QString &username)
{
    if (username.size() == 11)
        return QStringLiteral("ID：%1***%2").arg(username.left(3), username.mid(7));
    return QStringLiteral("ID：") + username;
}

// Reads the value as text, trims it and parses it as an integer: " 1 " gives "nan", while "0", "",
// "x" or a missing value give "nv", because parsing either fails or yields 0.
QString UserProfileViewController::genderImage(const QVariant &gender)
{
    bool ok = false;
    const int value = gender.toString().trimmed().toInt(&ok);
    return ok && value != 0 ? QStringLiteral("nan") : QStringLiteral("nv");
}

// The value label is 115 narrower than the view, so the text wraps at width - 115. A text wrapping
// to 38 high gives 58, while one line of about 22 stays at 50. Empty text is not measured at all.
int UserProfileViewController::valueRowHeight(const QString &value, int width)
{
    if (value.isEmpty())
        return 50;
    const int height = TextLayout::wrappedHeight(value, TextLayout::systemFont(16), width - 115);
    return height > 30 ? height + 20 : 50;
}

// Creates each widget once and leaves their places to layOut, except the avatar's and the
// captions' fixed ones. The head panel is appended to m_panels first, so layOut finds it at index
// 0 and the value-row panels at 1 to 3.
void UserProfileViewController::viewDidLoad()
{
    setTitle(Localization::text("title.profile"));
    QWidget *root = view();
    root->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));

    auto *back = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("back"))));
    back->setAction(this, [this] { this->back(); });
    navigationItem()->setLeftBarButtonItem(back);
    // The report item appears only when the shown member is not the logged-in one; the comparison
    // is made once, here.
    if (m_username != MessagingClient::shared()->loginInfo().username) {
        auto *reportItem = new BarButtonItem(QStringLiteral("举报"));
        reportItem->setAction(this, [this] { report(); });
        navigationItem()->setRightBarButtonItem(reportItem);
    }

    m_scroll = new QScrollArea(root);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #ececec; }"));
    TouchScrolling::enable(m_scroll);
    // layOut gives the content widget a fixed size, so the scroll area scrolls once the rows grow
    // taller than the view.
    m_content = new QWidget;
    m_content->setStyleSheet(QStringLiteral("background: #ececec;"));
    m_scroll->setWidget(m_content);

    auto *panel = new QWidget(m_content);
    panel->setStyleSheet(QStringLiteral("background: white;"));
    m_panels.append(panel);
    // The avatar takes a fixed 60 by 60 square at the head panel's left. It shows a placeholder
    // first and later the record's picture.
    m_avatar = new PlainLabel(panel);
    m_avatar->setScaledContents(true);
    m_avatar->setGeometry(15, 10, 60, 60);
    DimmingView::roundCorners(m_avatar, 3);
    // One line: a nickname longer than the room ends in "…", the age badge after it.
    auto *name = new ElidingLabel(panel);
    name->setElideMode(Qt::ElideRight);
    m_nameLabel = name;
    m_nameLabel->setFont(TextLayout::systemFont(17));
    m_nameLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    // The badge starts at "0"; every layOut sets its age text and gender image. Focus is off so
    // that it is never tabbed to.
    m_ageBadge = new QPushButton(QStringLiteral("0"), panel);
    m_ageBadge->setFont(TextLayout::systemFont(14));
    m_ageBadge->setFocusPolicy(Qt::NoFocus);
    m_idLabel = new PlainLabel(maskedId(m_username), panel);
    m_idLabel->setFont(TextLayout::systemFont(15));
    m_idLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    // A flat, transparent button that layOut stretches over the whole head panel, so a tap
    // anywhere on the head opens the avatar. It is created after the labels, so it stacks above
    // them.
    m_headButton = new QPushButton(panel);
    m_headButton->setObjectName(QStringLiteral("headButton"));
    m_headButton->setFlat(true);
    m_headButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(m_headButton, &QPushButton::clicked, this, &UserProfileViewController::amplificationHeadImage);

    // Builds one white panel per entry of kValueRows, holding a caption and a value label; the
    // panel heights and value texts come later from layOut.
    for (const ValueRow &row : kValueRows) {
        auto *rowPanel = new QWidget(m_content);
        rowPanel->setStyleSheet(QStringLiteral("background: white;"));
        m_panels.append(rowPanel);
        auto *title = new PlainLabel(QString::fromUtf8(row.title), rowPanel);
        title->setFont(TextLayout::systemFont(16));
        title->setStyleSheet(QStringLiteral("color: #454545; background: transparent;"));
        title->setGeometry(15, 0, 80, 50);
        auto *value = new WrapAnywhereLabel(rowPanel);
        // On its caption's line, and a longer text centred in its taller row.
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setFont(TextLayout::systemFont(16));
        value->setStyleSheet(QStringLiteral("color: #707070; background: transparent;"));
        m_valueLabels.append(value);
    }

    m_footer = new QWidget(m_content);
    m_addFriend = FormStyle::makeGreenButton(QString(), 0, m_footer);
    m_addFriend->setObjectName(QStringLiteral("addFriend"));
    m_addFriend->setFocusPolicy(Qt::NoFocus);
    // Whether the member is a buddy is checked at the tap rather than when the button was titled,
    // so the action follows the buddy list even if the title lags behind it.
    connect(m_addFriend, &QPushButton::clicked, this, [this] {
        if (isBuddy(m_username))
            sendMessageMethod();
        else
            addFriendMethod();
    });

    // Shows the placeholder avatar before the record is requested.
    HeadImage::imageWithUsername(m_avatar, QString(), ImageLibrary::named(QStringLiteral("chatListCellHead")));
    // The filter on the root view makes every resize lay the page out again. layOut then runs once
    // now with the empty record, before getUserInfo sends its request.
    root->installEventFilter(this);
    layOut();
    getUserInfo();
}

// Only resize events of the view trigger layOut; every event, including those, still goes on to
// the base filter.
bool UserProfileViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::Resize)
        layOut();
    return ViewController::eventFilter(watched, event);
}

// Recomputes every geometry and text from the current width and m_userInfo, so it can run any
// number of times; y accumulates the row heights and becomes the content height. The m_content
// check returns early before viewDidLoad has built the widgets.
void UserProfileViewController::layOut()
{
    if (!m_content)
        return;
    const int width = view()->width();
    m_scroll->setGeometry(0, 0, width, view()->height());
    const QString name = text(m_userInfo, "memberName");

    m_panels.at(0)->setGeometry(5, 5, width - 10, kHeadRowHeight - 6);
    m_headButton->setGeometry(0, 0, width - 10, kHeadRowHeight - 6);
    m_nameLabel->setText(name);
    // The badge stands 10 after the name; a longer name leaves it its room at the right end.
    constexpr int kBadge = 22;
    // The room is the width less 142; a width of 375 gives 233. The badge follows the measured
    // name, capped at that room, so a long name is elided and the badge ends at most at 90 + 233 +
    // 10 + 22 = 355.
    const int nameRoom = width - 110 - 10 - kBadge;
    const int nameWidth = qMin(QFontMetrics(m_nameLabel->font()).horizontalAdvance(name), nameRoom);
    m_nameLabel->setGeometry(90, 10, qMax(0, nameRoom), 35);
    m_ageBadge->setGeometry(90 + nameWidth + 10, 16, kBadge, kBadge);
    // Age::fromBirthday gives 0 for a missing or malformed birthday, so the badge shows 0 until
    // the record has one.
    m_ageBadge->setText(QString::number(Age::fromBirthday(text(m_userInfo, "birthday"))));
    const QString image = genderImage(m_userInfo.value(QStringLiteral("gender")));
    // The image name is also kept as a property; the style sheet is rebuilt on each layout from
    // the same name, pointing at that name's .svg resource.
    m_ageBadge->setProperty("imageName", image);
    m_ageBadge->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: white; border-image: url(:/resources/images/%1.svg); }").arg(image));
    m_idLabel->setGeometry(90, 50, width - 100, 20);

    int y = kHeadRowHeight;
    // The rows go under the head row in kValueRows order. Each panel is 1 shorter than its step,
    // so a 1-pixel line of the grey ground separates the rows. Three empty values take 50 each and
    // end at y = 85 + 150 = 235.
    for (int row = 0; row < 3; ++row) {
        const QString value = text(m_userInfo, kValueRows[row].key);
        const int height = valueRowHeight(value, width);
        m_panels.at(row + 1)->setGeometry(5, y, width - 10, height - 1);
        m_valueLabels.at(row)->setText(value);
        m_valueLabels.at(row)->setGeometry(95, 0, width - 115, height - 1);
        y += height;
    }

    const QString me = MessagingClient::shared()->loginInfo().username;
    // The footer shows only to a logged-in viewer looking at someone else. With no login, or on
    // one's own profile, it is hidden and adds no height. Its title follows the buddy list at each
    // layout.
    const bool hasFooter = m_username != me && !me.isEmpty();
    m_footer->setVisible(hasFooter);
    if (hasFooter) {
        m_footer->setGeometry(0, y, width, kProfileFooterHeight);
        m_addFriend->setGeometry(5, 15, width - 10, 50);
        m_addFriend->setText(isBuddy(m_username) ? QStringLiteral("发消息") : QStringLiteral("加好友"));
        y += kProfileFooterHeight;
    }
    // The height is the final y, so the scroll area's range follows the rows and the footer.
    m_content->setFixedSize(width, y);
}

// Asks the server for the member record by login name. A reply whose data map is empty leaves the
// page as it was.
void UserProfileViewController::getUserInfo()
{
    ServerRequest request;
    request.path = QStringLiteral("shop/member/memberByLoginName.ajax");
    request.parameters = QVariantMap{{QStringLiteral("loginName"), m_username}};
    request.log = ServerRequest::Log::Count;
    AppServer::send(this, request, [this](const ServerReply &reply) {
        const QVariantMap record = reply.dataMap();
        if (record.isEmpty())
            return;
        m_userInfo = record;
        m_nickname = text(record, "memberName");
        // Lays the page out again after storing the record, since the row heights depend on the
        // texts.
        layOut();
        // The record's own picture (none without "head"), as the profile cache is about to
        // learn it: the cache may hold an older one, or nothing for this member yet.
        const QString head = text(record, "head");
        RemoteImageCache::shared()->setImageWithURL(m_avatar, head.isEmpty() ? QUrl() : AppServer::urlForPath(head),
                                                    ImageLibrary::named(QStringLiteral("chatListCellHead")));
        // The profile cache is told only when the record names its own login name. The nickname it
        // gets is the record's memberName, and the image URL is the server base URL joined to
        // "head", or empty when there is none.
        const QString loginName = text(record, "loginName");
        if (loginName.isEmpty())
            return;
        UserProfileManager::sharedInstance()->updateUserProfileInBackground(
            {{QStringLiteral("username"), loginName},
             {QStringLiteral("nickname"), m_nickname},
             {QStringLiteral("imageUrl"), head.isEmpty() ? QString() : AppServer::ServerBaseURL() + head}});
    });
}

// Pushes the report screen for this member onto the navigation stack.
void UserProfileViewController::report()
{
    ScreenDirectory::push(navigationController(), Screen::MemberReport{m_username});
}

// Pushes a single chat with this member, titled with the nickname the profile manager holds for
// the name.
void UserProfileViewController::sendMessageMethod()
{
    ScreenDirectory::push(navigationController(),
                          Screen::ChatWith{m_username, ChatType::Single,
                                           UserProfileManager::sharedInstance()->getNickNameWithUsername(m_username)},
                          false);
}

// Sends nothing for an empty name, or when FriendRequest::refuseWithAlert returns true; otherwise
// a request goes out with a fixed greeting.
void UserProfileViewController::addFriendMethod()
{
    // Until the record answers, the user name stands for the nickname.
    const QString shown = m_nickname.isEmpty() ? m_username : m_nickname;
    if (m_username.isEmpty() || FriendRequest::refuseWithAlert(m_username, shown))
        return;
    FriendRequest::send(this, m_username, QStringLiteral("加个好友呗"));
}

// Rebuilds the list on every tap, so it holds at most one photo; the browser is pushed even when
// the list is empty, starting at index 0. The caption is read from "nickName", while the name row
// reads "memberName".
void UserProfileViewController::amplificationHeadImage()
{
    m_photos.clear();
    const QString head = text(m_userInfo, "head");
    if (!head.isEmpty())
        m_photos.append(BrowserPhoto::fromURL(AppServer::urlForPath(head), text(m_userInfo, "nickName")));
    // Without a navigation controller the photo list is still refreshed, but no browser is shown.
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    auto *browser = new PhotoBrowser;
    browser->setDisplayActionButton(false);
    browser->setDisplayNavArrows(true);
    browser->setAlwaysShowControls(false);
    browser->setZoomPhotosToFill(false);
    browser->setEnableSwipeToDismiss(true);
    browser->setDelegate(this);
    browser->setCurrentPhotoIndex(0);
    navigation->pushViewController(browser, false);
}

// The count the browser reads: 0 or 1 here.
int UserProfileViewController::numberOfPhotosInPhotoBrowser(PhotoBrowser *)
{
    return int(m_photos.size());
}

// An index outside the list gives no photo rather than an out-of-range read.
std::optional<BrowserPhoto> UserProfileViewController::photoBrowserPhotoAtIndex(PhotoBrowser *, int index)
{
    if (index < 0 || index >= m_photos.size())
        return std::nullopt;
    return m_photos.at(index);
}

// Pops with animation when the page sits in a navigation controller; otherwise does nothing.
void UserProfileViewController::back()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
