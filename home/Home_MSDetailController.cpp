/*
 * Shows a teacher's profile page with a share item and a bar holding "查看评论" and "预订", and turns
 * the page's photo messages into a gallery. A bridge message is read as a list of photo records.
 * amplificationHeadImage rebuilds m_photos from that list and pushes a PhotoBrowser whose delegate
 * is this controller, so the browser reads its count and its photos back from m_photos. Comments
 * and booking both open on the navigation stack, keyed by m_teacherId.
 */
#include "home/Home_MSDetailController.h"

#include "core/AppServer.h"
#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "core/ServerPageURL.h"
#include "core/ShareSheet.h"
#include "home/CommentListController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoBrowser.h"

Home_MSDetailController::Home_MSDetailController(QObject *parent)
    : ServerPageController(WebPageBridge::Rule::Messages, parent)
{
}

void Home_MSDetailController::viewDidLoad()
{
    // The title is the opener's teacher title followed by "详情", so a title "名师" gives "名师详情".
    setUpPage(Format::string(QStringLiteral("%@详情"), m_teacherTitle), true);
    auto *share = new BarButtonItem(QIcon(ImageLibrary::named(QStringLiteral("fenxiang"))));
    share->setAction(this, [this] { fenxiang(); });
    navigationItem()->setRightBarButtonItem(share);

    m_lookComment = makeBarButton(QStringLiteral("查看评论"), QSize(120, 36), view());
    m_lookComment->setObjectName(QStringLiteral("lookComment"));
    m_reservation = makeBarButton(QStringLiteral("预订"), QSize(120, 36), view());
    m_reservation->setObjectName(QStringLiteral("reservation"));
    connect(m_lookComment, &QPushButton::clicked, this, &Home_MSDetailController::lookCommentMethod);
    connect(m_reservation, &QPushButton::clicked, this, &Home_MSDetailController::reservationTeacherMethod);
    addTwoButtonBar(m_lookComment, m_reservation);

    loadPage(ServerPageURL::queryForm(QStringLiteral("shop/teacher/teacherMessage.html"), {{QStringLiteral("teacherId"), m_teacherId}}),
             true);
}

void Home_MSDetailController::handleBridgeMessage(const QString &url)
{
    // This page's messages are arrays of photo records; anything else opens an empty gallery.
    amplificationHeadImage(WebPageBridge::messageArray(url));
}

void Home_MSDetailController::amplificationHeadImage(const QVariantList &records)
{
    // The list is rebuilt for each message, so the gallery holds only the latest records.
    m_photos.clear();
    for (const QVariant &item : records) {
        const QVariantMap record = item.toMap();
        const QString path = WebPageBridge::text(record, QStringLiteral("imgUrl"));
        // Records without imgUrl are dropped, so photo indices follow the kept records: records
        // with, without and with imgUrl give photos 0 and 1.
        if (path.isEmpty())
            continue;
        // The path is joined to the server base URL with nothing between them, so base "B" and
        // path "p.jpg" give "Bp.jpg". imgMsg is passed along with the photo.
        m_photos.append(BrowserPhoto::fromURL(QUrl(Format::string(QStringLiteral("%@%@"), AppServer::ServerBaseURL(), path)),
                                              WebPageBridge::text(record, QStringLiteral("imgMsg"))));
    }
    NavigationController *navigation = navigationController();
    // Without a navigation stack the photos are still kept, but no gallery opens.
    if (!navigation)
        return;
    auto *browser = new PhotoBrowser;
    browser->setDisplayNavArrows(true);
    browser->setEnableGrid(true);
    browser->setStartOnGrid(false);
    browser->setDisplayActionButton(false);
    browser->setDisplayDeleteButton(false);
    browser->setEnableSwipeToDismiss(true);
    browser->setAlwaysShowControls(false);
    browser->setZoomPhotosToFill(false);
    browser->setDelegate(this);
    // The browser opens on the first photo in single view rather than on the grid. With no photos
    // kept, it is told the count is 0.
    browser->setCurrentPhotoIndex(0);
    navigation->pushViewController(browser, false);
}

int Home_MSDetailController::numberOfPhotosInPhotoBrowser(PhotoBrowser *)
{
    return int(m_photos.size());
}

std::optional<BrowserPhoto> Home_MSDetailController::photoBrowserPhotoAtIndex(PhotoBrowser *, int index)
{
    // An index out of range gives no photo instead of reading past the list.
    if (index < 0 || index >= m_photos.size())
        return std::nullopt;
    return m_photos.at(index);
}

void Home_MSDetailController::fenxiang()
{
    ShareSheet::present(this, ShareSheet::AppKey::None);
}

void Home_MSDetailController::lookCommentMethod()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    auto *comments = new CommentListController;
    // The path gets type=1 and the teacher id as mainId, so id 7 gives
    // "shop/comment/index.html?type=1&mainId=7".
    comments->setCommentUrl(Format::string(QStringLiteral("%@?type=1&mainId=%@"), QStringLiteral("shop/comment/index.html"), m_teacherId));
    navigation->pushViewController(comments, true);
}

void Home_MSDetailController::reservationTeacherMethod()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // The booking screen is asked for from the screen directory with the teacher id, not built
    // here.
    ScreenDirectory::push(navigation, Screen::TeacherBooking{m_teacherId});
}
