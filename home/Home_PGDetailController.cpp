/*
 * Runs a card hall's detail screen: a server web page for m_brandId, a booking and a call button
 * under it, a share item, and a package-contents overlay. Page messages set the chosen package,
 * open the comments or route screens, or ask for a package's contents. getPackageDetail fetches
 * those contents once per id, caches them in m_packageInfos and passes them to
 * showPackageDetailView. The overlay is built on first use by buildPackageDetailView and found
 * again by its view tags. It is refilled for each package, only hidden on cancel, and deleted by
 * the destructor.
 */
#include "home/Home_PGDetailController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/DimmingView.h"
#include "core/NoticeHUD.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ServerPageURL.h"
#include "core/ShareSheet.h"
#include "home/CommentListController.h"
#include "home/GPSNaviViewController.h"
#include "platform/foundation/Format.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewTag.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// View tags by which showPackageDetailView finds the overlay's card, title, scroll area and cancel
// button again.
constexpr int kCardTag = 100;
constexpr int kTitleTag = 101;
constexpr int kScrollTag = 102;
constexpr int kCancelTag = 104;

QFont systemFont(int pixels, bool bold = false)
{
    return TextLayout::systemFont(pixels, bold);
}

int measuredHeight(const QString &text, const QFont &font, int width)
{
    return TextLayout::wrappedHeight(text, font, width);
}

QString text(const QVariantMap &record, const QString &key)
{
    return WebPageBridge::text(record, key);
}

bool has(const QVariantMap &record, const QString &key)
{
    return WebPageBridge::has(record, key);
}
} // namespace

Home_PGDetailController::Home_PGDetailController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

Home_PGDetailController::~Home_PGDetailController()
{
    // The overlay lives on the window, not in this screen's view.
    delete _showPackageDetail.data();
}

void Home_PGDetailController::viewDidLoad()
{
    setUpPage(Format::string(QStringLiteral("%@详情"), m_brandTitle), true);
    auto *share = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fenxiang"))));
    share->setAction(this, [this] { fenxiang(); });
    navigationItem()->setRightBarButtonItem(share);
    // No package counts as chosen until the page sends one, so "预订" prompts the member first.
    m_packages = QString();

    // The 50 points under the web view, on the green background.
    m_reservation = makeBarButton(QStringLiteral("预订"), QSize(120, 36), view());
    m_reservation->setObjectName(QStringLiteral("reservation"));
    m_telPhone = makeBarButton(QStringLiteral("拨打电话"), QSize(120, 36), view());
    m_telPhone->setObjectName(QStringLiteral("telPhone"));
    connect(m_reservation, &QPushButton::clicked, this, &Home_PGDetailController::reservationCardMethod);
    connect(m_telPhone, &QPushButton::clicked, this, &Home_PGDetailController::telPhoneMethod);
    addTwoButtonBar(m_reservation, m_telPhone);

    loadPage(ServerPageURL::queryForm(QStringLiteral("shop/brand/brandMessage.html"), {{QStringLiteral("brandId"), m_brandId}}),
             true);
    // Cleared with each load of the page, so package contents are fetched afresh for it.
    m_packageInfos.clear();
}

void Home_PGDetailController::handleBridgeMessage(const QString &url)
{
    const QVariantMap record = WebPageBridge::messageObject(url);
    // The checks run in this order. A "taocanxiangqing" record therefore shows contents even
    // though it has an "id", and any other record with an "id" only chooses that package, whatever
    // else it carries.
    if (text(record, QStringLiteral("type")) == QLatin1String("taocanxiangqing")) {
        if (has(record, QStringLiteral("id"))) {
            getPackageDetail(text(record, QStringLiteral("id")));
        } else {
            // A contents request without a package id takes the indicator down and tells the
            // member the request failed.
            hideHud();
            showHint(QStringLiteral("获取套餐详情失败"));
        }
    } else if (has(record, QStringLiteral("id"))) {
        // Remembered for "预订"; each choice replaces the previous one.
        m_packages = text(record, QStringLiteral("id"));
    } else if (has(record, QStringLiteral("url"))) {
        NavigationController *navigation = navigationController();
        if (!navigation)
            return;
        auto *comments = new CommentListController;
        // The page writes "/shop/..."; the comment list puts ServerBaseURL in front.
        comments->setCommentUrl(text(record, QStringLiteral("url")).replace(QStringLiteral("/shop/"), QStringLiteral("shop/")));
        navigation->pushViewController(comments, true);
    } else if (has(record, QStringLiteral("name"))) {
        const QString xpiont = text(record, QStringLiteral("xpiont"));
        const QString ypoint = text(record, QStringLiteral("ypoint"));
        // Without both coordinates no route can be shown, so the member is told the position is
        // missing.
        if (xpiont.isEmpty() || ypoint.isEmpty()) {
            NoticeHUD::showPrompt(QStringLiteral("未获取到位置"));
            return;
        }
        NavigationController *navigation = navigationController();
        if (!navigation)
            return;
        // The hall's longitude comes as "xpiont", its latitude as "ypoint": handed on unchanged.
        auto *route = new GPSNaviViewController;
        route->setMallName(text(record, QStringLiteral("name")));
        route->setMallAddress(text(record, QStringLiteral("address")));
        route->setMallXpoint(xpiont);
        route->setMallYpoint(ypoint);
        navigation->pushViewController(route, true);
    }
}

void Home_PGDetailController::reservationCardMethod()
{
    // Booking needs a package chosen on the page.
    if (m_packages.isEmpty()) {
        NoticeHUD::showPrompt(QStringLiteral("请选择套餐"));
        return;
    }
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    ScreenDirectory::push(navigation, Screen::HallBooking{m_brandId, m_packages});
}

void Home_PGDetailController::telPhoneMethod()
{
    // Only the digits go into the URL: a number written with spaces or dashes still dials, and
    // no text of the page can add dialling codes or other URL parts.
    const QString number = UrlOpener::dialableNumber(m_brandPhone);
    if (number.isEmpty()) {
        NoticeHUD::showPrompt(QStringLiteral("暂无联系电话"));
        return;
    }
    UrlOpener::shared()->openURL(UrlOpener::dialURL(number));
}

void Home_PGDetailController::fenxiang()
{
    ShareSheet::present(this, ShareSheet::AppKey::Service);
}

void Home_PGDetailController::getPackageDetail(const QString &packageId)
{
    // A cached list is shown at once without a request. Only non-empty lists are ever cached, so
    // an empty value means the package has not been fetched yet.
    const QStringList known = m_packageInfos.value(packageId);
    if (!known.isEmpty()) {
        showPackageDetailView(QStringLiteral("套餐详情"), known);
        return;
    }
    ServerRequest request;
    request.path = QStringLiteral("shop/brand/brandMealContent.ajax");
    request.parameters = QVariantMap{{QStringLiteral("mealId"), packageId}};
    AppServer::send(this, request, [this, packageId](const ServerReply &reply) {
        QStringList lines;
        for (const QVariant &line : AppConfig::ArrayWithJsonString(reply.data()).toList())
            lines.append(Format::describe(line));
        // An empty or unreadable answer is neither cached nor shown, so the next tap asks again.
        if (lines.isEmpty())
            return;
        qDebug().noquote() << Format::string(QStringLiteral("=======packageInfo:%@"), lines);
        m_packageInfos.insert(packageId, lines);
        showPackageDetailView(QStringLiteral("套餐详情"), lines);
    });
}

void Home_PGDetailController::buildPackageDetailView()
{
    const QRect screen = DimmingView::screenBounds();
    const int w = screen.width();
    const int h = screen.height();
    // A full-screen dimming layer of black at 30% alpha (0.3 * 255 truncates to 76). It has no
    // parent, which is why the destructor deletes it.
    _showPackageDetail = new DimmingView(QColor(0, 0, 0, int(0.3 * 255)));
    _showPackageDetail->setObjectName(QStringLiteral("packageDetail"));

    auto *card = new QWidget(_showPackageDetail);
    ViewTag::set(card, kCardTag);
    card->setObjectName(QStringLiteral("packageCard"));
    card->setAutoFillBackground(true);
    card->setStyleSheet(QStringLiteral("#packageCard { background: white; }"));
    // Starting layout, 200 high and centred: title from 0 to 50, lines from 50 to 150, cancel from
    // 150 to 200. showPackageDetailView resizes all of it to fit the content.
    card->setGeometry(20, h / 2 - 100, w - 40, 200);

    auto *title = new PlainLabel(card);
    ViewTag::set(title, kTitleTag);
    title->setFont(systemFont(17, true));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("background: #f5f5f5;"));
    title->setGeometry(0, 0, card->width(), 50);

    auto *scroll = new QScrollArea(card);
    ViewTag::set(scroll, kScrollTag);
    scroll->setObjectName(QStringLiteral("packageLines"));
    scroll->setStyleSheet(QStringLiteral("#packageLines { border: 2px solid #009e6f; background: white; }"));
    TouchScrolling::enable(scroll);
    // Two points wider on each side than the card, which clips them. Only the top and bottom of
    // the 2 pixel green border show, as lines under the title and over the cancel button.
    scroll->setGeometry(-2, 50, card->width() + 4, 100);
    auto *lines = new QWidget;
    lines->setObjectName(QStringLiteral("packageLinesContent"));
    lines->setStyleSheet(QStringLiteral("#packageLinesContent { background: white; }"));
    // The content width is fixed here at the card's width; showPackageDetailView lays its lines
    // out at this width minus 12 on each side.
    lines->resize(card->width(), 100);
    scroll->setWidget(lines);

    auto *cancel = new QPushButton(QStringLiteral("取消"), card);
    ViewTag::set(cancel, kCancelTag);
    cancel->setFont(systemFont(17));
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: #0088ff; border: none; background: white; }"));
    cancel->setGeometry(0, 150, card->width(), 50);
    connect(cancel, &QPushButton::clicked, this, &Home_PGDetailController::cancelShowPackageDetail);

    // A touch on the dimmed area outside the card closes the overlay too.
    QPointer<QWidget> cardGuard(card);
    _showPackageDetail->setTouchesEnded([this, cardGuard](QMouseEvent *event) {
        // Positions arrive in the coordinates of the overlay, which is the card's parent, so they
        // compare directly with the card's geometry. The guard skips the check once the card is
        // gone.
        if (cardGuard && !cardGuard->geometry().contains(event->position().toPoint()))
            cancelShowPackageDetail();
    });
}

void Home_PGDetailController::showPackageDetailView(const QString &title, const QStringList &detail)
{
    // Built once and reused; later calls only refill it.
    if (!_showPackageDetail)
        buildPackageDetailView();
    const int h = DimmingView::screenBounds().height();
    QWidget *card = ViewTag::viewWithTag(_showPackageDetail, kCardTag);
    auto *scroll = static_cast<QScrollArea *>(ViewTag::viewWithTag(card, kScrollTag));
    QWidget *lines = scroll->widget();
    // Removes the previous package's line labels before adding the new ones.
    qDeleteAll(lines->findChildren<QLabel *>(Qt::FindDirectChildrenOnly));

    const QFont font = systemFont(16);
    const int lineWidth = lines->width() - 24;
    int y = 10;
    for (const QString &line : detail) {
        // Measured at the width the label has, so no line is cut off.
        const int measure = measuredHeight(line, font, lineWidth);
        // Each row is at least 45 high, or else the text height plus 10: a 20 high line takes 45,
        // a 60 high wrapped one takes 70. Each label leaves the last point of its row empty.
        const int rowHeight = measure < 45 ? 45 : measure + 10;
        auto *label = new PlainLabel(line, lines);
        label->setFont(font);
        label->setWordWrap(true);
        label->setGeometry(12, y, lineWidth, rowHeight - 1);
        label->show();
        y += rowHeight;
    }
    // Adds 10 of padding below the last row and never goes under 100. Two short lines give y 100,
    // so inner is 110 and the content is 130 high.
    const int inner = qMax(y + 10, 100);
    lines->resize(lines->width(), inner + 20);

    // The title and cancel button take 100 of the card's height. The cap keeps 50 free above and
    // below the card, and the lines scroll beyond that. With inner 110 on an 800 high screen, the
    // card is 210 high at y 295.
    const int cardHeight = qMin(inner + 100, h - 100);
    card->setGeometry(20, h / 2 - cardHeight / 2, card->width(), cardHeight);
    scroll->setGeometry(-2, 50, card->width() + 4, cardHeight - 100);
    static_cast<QLabel *>(ViewTag::viewWithTag(card, kTitleTag))->setText(title);
    ViewTag::viewWithTag(card, kCancelTag)->setGeometry(0, cardHeight - 50, card->width(), 50);
    DimmingView::roundCorners(card, 4);
    _showPackageDetail->showOnKeyWindow();
}

void Home_PGDetailController::cancelShowPackageDetail()
{
    // Only hides the overlay; it stays built for the next package.
    if (_showPackageDetail)
        _showPackageDetail->hide();
}
