/*
 * Shows the server's invitation list in a web page under three game categories, with a filter
 * item, three buttons for the member's own lists and one for publishing. Each tab stands for one
 * entry of playIds and reloads the page for it. The filter screen writes into m_selectParam, a map
 * shared with this screen, and hands it back through callBackPYSearchDict, which turns its choices
 * into request parameters. Every page message opens an invitation's detail screen, and the publish
 * button opens the publishing form.
 */
#include "home/Home_PYListController.h"

#include "core/AppConfig.h"
#include "core/ServerPageURL.h"
#include "home/Home_PYPublishDetailController.h"
#include "home/PY_ReleaseReservationController.h"
#include "home/PY_SearchController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
const QString kPage = QStringLiteral("shop/invite/index.html");

// Reads one field of the stored member record, such as "id" or "loginName".
QString memberInfo(const QString &key)
{
    return WebPageBridge::text(AppConfig::getUserInfo(), key);
}

// A filter choice is applied when it is a number above 0 ("0" is "不限").
int choice(const QVariantMap &dictionary, const QString &key)
{
    // Text that is not a whole number counts as 0, so that choice is not applied.
    bool ok = false;
    const int value = dictionary.value(key).toString().toInt(&ok);
    return ok ? value : 0;
}
} // namespace

const QStringList &Home_PYListController::playIds()
{
    // One id per tab, in the order "扑克", "麻将", "其他"; reloadDataByItem picks an id by tab index.
    static const QStringList ids{QStringLiteral("2d638dc423184042be1377d9c7c30c4b"), QStringLiteral("4853fd76e5754146b75049e09edb5c02"),
                                 QStringLiteral("cb7fd5e9011a4f23bd8a3aaf8aaaa8a3")};
    return ids;
}

Home_PYListController::Home_PYListController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
    , m_playId(playIds().first())
{
}

void Home_PYListController::viewDidLoad()
{
    setUpPage(QStringLiteral("约牌友"), true, Tabs::Strip);
    auto *filter = new BarButtonItem(QStringLiteral("筛选"));
    filter->setAction(this, [this] { searchBarClick(); });
    navigationItem()->setRightBarButtonItem(filter);
    setButtonNames({QStringLiteral("扑克"), QStringLiteral("麻将"), QStringLiteral("其他")});
    segmentedControlView();

    // The member's own views on the left of the green band, publishing on the right.
    QHBoxLayout *band = addBottomBar();
    band->setContentsMargins(10, 0, 10, 0);
    m_join = makeViewButton(QStringLiteral("wdyy"), QStringLiteral("我的报名"));
    m_published = makeViewButton(QStringLiteral("wdbm"), QStringLiteral("我的发布"));
    m_invited = makeViewButton(QStringLiteral("invite"), QStringLiteral("我的邀请"));
    connect(m_join, &QPushButton::clicked, this, &Home_PYListController::reservationInviteJoinMethod);
    connect(m_published, &QPushButton::clicked, this, &Home_PYListController::reservationInvitePublishMethod);
    connect(m_invited, &QPushButton::clicked, this, &Home_PYListController::reservationInviteMyMethod);
    m_publish = makeBarButton(QStringLiteral("发布邀约"), QSize(110, 40), view());
    m_publish->setObjectName(QStringLiteral("publishButton"));
    connect(m_publish, &QPushButton::clicked, this, &Home_PYListController::reservationInviteMethod);
    band->addWidget(m_join);
    band->addWidget(m_published);
    band->addWidget(m_invited);
    band->addStretch();
    band->addWidget(m_publish);

    // The first category's list loads with the waiting indicator shown.
    loadCategory(true);
}

QPushButton *Home_PYListController::makeViewButton(const QString &image, const QString &title)
{
    // The icon over its caption, as one tappable piece.
    auto *button = new QPushButton(view());
    button->setObjectName(image);
    button->setAccessibleName(title);
    button->setFixedSize(60, 50);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *face = new QToolButton(button);
    // Clicks pass through the face to the button beneath it, which carries the connections.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    face->setIcon(QIcon(ImageLibrary::named(image)));
    face->setIconSize(QSize(22, 22));
    face->setText(title);
    face->setGeometry(0, 0, 60, 50);
    face->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: white; font-size: 13px; }"));
    return button;
}

void Home_PYListController::loadCategory(bool waiting)
{
    const QVariantMap parameters{{QStringLiteral("name"), QString()},
                                 {QStringLiteral("memberId"), memberInfo(QStringLiteral("id"))},
                                 {QStringLiteral("playId"), m_playId}};
    loadPage(ServerPageURL::jsonForm(kPage, parameters), waiting);
}

void Home_PYListController::reloadDataByItem(int index)
{
    // Indexes outside the three categories are ignored, and the current playId stays.
    if (index < 0 || index >= playIds().size())
        return;
    m_currentPageItem = index;
    m_playId = playIds().at(index);
    // A play belongs to its category: kept, it would narrow the new one by another game's play.
    if (m_selectParam) {
        m_selectParam->remove(QStringLiteral("playId"));
        m_selectParam->remove(PY_SearchController::kPlayNameKey);
    }
    loadCategory(true);
}

void Home_PYListController::searchBarClick()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // Created on first use and kept, so the filter screen opens again with the member's earlier
    // choices.
    if (!m_selectParam)
        m_selectParam = std::make_shared<QVariantMap>();
    auto *filter = new PY_SearchController;
    filter->setPlayTypeId(m_playId);
    // The map is shared, not copied, so changes made on the filter screen are already here.
    filter->setSelectParam(m_selectParam);
    filter->setPySearchDelegate(this);
    navigation->pushViewController(filter, true);
}

void Home_PYListController::callBackPYSearchDict(const QVariantMap &dictionary)
{
    if (!m_selectParam)
        m_selectParam = std::make_shared<QVariantMap>();
    // When the filter screen hands back the shared map itself, copying it onto itself is skipped.
    if (m_selectParam.get() != &dictionary)
        *m_selectParam = dictionary;
    // Filtered requests send no "name", unlike loadCategory.
    QVariantMap parameters{{QStringLiteral("memberId"), memberInfo(QStringLiteral("id"))}, {QStringLiteral("playId"), m_playId}};
    if (const int gender = choice(dictionary, QStringLiteral("gender")); gender > 0)
        parameters.insert(QStringLiteral("gender"), QString::number(gender));
    // The payer and time choices go out one lower than chosen: payer "2" sends paymentType "1",
    // and "0" (不限) sends nothing.
    if (const int payer = choice(dictionary, QStringLiteral("payer")); payer > 0)
        parameters.insert(QStringLiteral("paymentType"), Format::string(QStringLiteral("%d"), payer - 1));
    if (const int time = choice(dictionary, QStringLiteral("time")); time > 0)
        parameters.insert(QStringLiteral("timeFlag"), Format::string(QStringLiteral("%d"), time - 1));
    if (dictionary.contains(QStringLiteral("playId")))
        parameters.insert(QStringLiteral("playChildId"), WebPageBridge::text(dictionary, QStringLiteral("playId")));
    // Filtered results load without the waiting indicator.
    loadPage(ServerPageURL::jsonForm(kPage, parameters), false);
}

void Home_PYListController::loadPersonal(const QString &flagKey)
{
    // The member's own lists send the one flag as "1" and no playId, so they are not tied to the
    // chosen category.
    const QVariantMap parameters{{QStringLiteral("name"), QString()},
                                 {QStringLiteral("memberId"), memberInfo(QStringLiteral("id"))},
                                 {flagKey, QStringLiteral("1")}};
    loadPage(ServerPageURL::jsonForm(kPage, parameters), false);
}

void Home_PYListController::reservationInviteJoinMethod()
{
    loadPersonal(QStringLiteral("signFlag"));
}

void Home_PYListController::reservationInvitePublishMethod()
{
    loadPersonal(QStringLiteral("pubshFlag"));
}

void Home_PYListController::reservationInviteMyMethod()
{
    loadPersonal(QStringLiteral("signMeFlag"));
}

void Home_PYListController::reservationInviteMethod()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new PY_ReleaseReservationController, true);
}

void Home_PYListController::handleBridgeMessage(const QString &url)
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // Every message opens a detail screen. It takes "id" and "userid" from the record as sent, and
    // the member's own id and login name from the stored record.
    const QVariantMap record = WebPageBridge::messageObject(url);
    auto *detail = new Home_PYPublishDetailController;
    detail->setInviteId(WebPageBridge::text(record, QStringLiteral("id")));
    detail->setInviteUserLoginName(WebPageBridge::text(record, QStringLiteral("userid")));
    detail->setMemberId(memberInfo(QStringLiteral("id")));
    detail->setMemberLoginName(memberInfo(QStringLiteral("loginName")));
    navigation->pushViewController(detail, true);
}
