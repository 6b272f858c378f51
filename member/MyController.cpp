/*
 * Builds the "我的" tab as a MenuList of ten rows from three lists kept index for index: titles,
 * icon names and kHeights. viewDidLoad builds the rows once. viewWillAppear reloads the stored
 * record, redraws the header and calls getUserInfo. getUserInfo's answer, if it still belongs to
 * the same login name, is merged into the stored record and redraws the header again. didSelectRow
 * maps row positions to the pages they open.
 */
#include "member/MyController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/FormStyle.h"
#include "core/MenuRow.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "member/CooperationController.h"
#include "member/MemberInfoChange.h"
#include "member/My_ActivityController.h"
#include "member/My_FocusController.h"
#include "member/My_SettingController.h"
#include "member/My_UserInfoController.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// The header's title is never shown; it only keeps the row from counting as a gap.
const QString kHeaderTitle = QStringLiteral("header");
// Height of each row, matched to m_dataSource by index: gaps 10, header 100, menu rows 60.
// kHeights.at(row) is read for every title, so the lists must stay the same length.
const QList<int> kHeights{10, 100, 10, 60, 60, 60, 60, 10, 60, 10};
} // namespace

void MyController::viewDidLoad()
{
    setTitle(QStringLiteral("我的"));
    FormStyle::setBackground(view(), AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    m_dataSource = {QString(), kHeaderTitle, QString(), QStringLiteral("我的关注"), QStringLiteral("我的活动"),
                    QStringLiteral("我的订单"), QStringLiteral("申请合作"), QString(), QStringLiteral("设置"), QString()};
    m_dataSourceImg = {QString(), QString(), QString(), QStringLiteral("gz2"), QStringLiteral("hd"),
                       QStringLiteral("dd"), QStringLiteral("icon_sqhz"), QString(), QStringLiteral("shezhi"), QString()};

    m_tableView = new MenuList(view());
    m_tableView->setObjectName(QStringLiteral("myTable"));
    for (int row = 0; row < m_dataSource.size(); ++row) {
        const QString &title = m_dataSource.at(row);
        MenuRow *cell = nullptr;
        // An empty title makes a gap row of height only. For example, row 0 is 10 pixels and row 7
        // is 10 pixels.
        if (title.isEmpty()) {
            cell = new MenuRow(kHeights.at(row));
        } else if (title == kHeaderTitle) {
            cell = new MenuRow(QString(), QString(), kHeights.at(row));
            m_headImage = new PlainLabel(cell);
            m_headImage->setObjectName(QStringLiteral("headImage"));
            m_headImage->setGeometry(10, 10, 80, 80);
            m_headImage->setScaledContents(true);
            // One line: a nickname longer than the room ends in "…".
            auto *name = new ElidingLabel(cell);
            name->setElideMode(Qt::ElideRight);
            m_headName = name;
            m_headName->setObjectName(QStringLiteral("headName"));
            // The name starts at x 100, right of the 80-wide avatar at x 10. Its width is the
            // screen width less 150, floored at 0; for example, a 375-wide screen gives 225.
            m_headName->setGeometry(100, 20, qMax(0, Window::mainScreenSize().width() - 150), 60);
            m_headName->setStyleSheet(QStringLiteral("color: #454545; font-size: 18px;"));
        } else {
            cell = new MenuRow(m_dataSourceImg.at(row), title, kHeights.at(row));
            // Follows, events and orders stand over a divider.
            if (row >= 3 && row <= 5)
                cell->setBottomLine(true, 45);
        }
        // Gap rows get the action too; didSelectRow returns for them.
        cell->setAction(this, [this, row] { didSelectRow(row); });
        m_tableView->addRow(cell);
    }
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView);
}

void MyController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The stored record is read first, so the header shows it at once while the refresh is
    // pending.
    m_userInfo = AppConfig::getUserInfo();
    reloadHeader();
    getUserInfo();
}

void MyController::getUserInfo()
{
    // The login name is captured when the request is sent, so the answer is checked against the
    // member who asked, not whoever is signed in when it arrives.
    const QString loginName = m_userInfo.value(QStringLiteral("loginName")).toString();
    ServerRequest request;
    request.path = QStringLiteral("shop/member/memberByLoginName.ajax");
    request.parameters = QVariantMap{{QStringLiteral("loginName"), loginName}};
    request.channel = ServerRequest::Channel::NoticeHUD;
    request.info = ServerRequest::Show::Prompt;
    // Server info shows as a prompt, but a failed refresh is only logged and leaves the header as
    // it was.
    request.failure = ServerRequest::Show::LogOnly;
    AppServer::send(this, request, [this, loginName](const ServerReply &reply) {
        const QVariant data = reply.dataObject();
        // An answer whose data is not an object changes nothing.
        if (data.typeId() != QMetaType::QVariantMap)
            return;
        // An answer for a member who has since signed out changes nothing.
        if (!MemberInfoChange::mergeIntoStoredRecord(loginName, data.toMap()))
            return;
        // The header now reads the answer's map alone, not the merged stored record.
        m_userInfo = data.toMap();
        reloadHeader();
    });
}

void MyController::reloadHeader()
{
    // Refilled at every reload: the header follows the record, not its first drawing.
    if (m_headImage) {
        const QString head = m_userInfo.value(QStringLiteral("head")).toString();
        // An empty "head" passes an empty URL, leaving the "chatListCellHead" placeholder image.
        RemoteImageCache::shared()->setImageWithURL(m_headImage, head.isEmpty() ? QUrl() : AppServer::urlForPath(head),
                                                    ImageLibrary::named(QStringLiteral("chatListCellHead")));
    }
    if (m_headName)
        m_headName->setText(m_userInfo.value(QStringLiteral("memberName")).toString());
}

void MyController::didSelectRow(int row)
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    ViewController *page = nullptr;
    // Cases are positions in m_dataSource: 1 is the header, 3 to 6 the four menu rows, 8 settings.
    // Gaps 0, 2, 7, 9 and any other number return without pushing.
    switch (row) {
    case 1:
        page = new My_UserInfoController;
        break;
    case 3:
        page = new My_FocusController;
        break;
    case 4:
        page = new My_ActivityController;
        break;
    case 5:
        // Orders come through the screen directory; the null check below skips the push if no page
        // is made.
        page = ScreenDirectory::make(Screen::MyOrders{});
        break;
    case 6:
        page = new CooperationController;
        break;
    case 8:
        page = new My_SettingController;
        break;
    default:
        return;
    }
    if (page)
        navigation->pushViewController(page, true);
}
