/*
 * Builds the scrolling home page at fixed positions from the screen width: a banner carousel, five
 * tiles, a featured-teacher block, a hot-activities carousel and the hall rows. Data comes from
 * "shop/index.ajax". A stored copy, if it is a map, is drawn at once and requested afresh after
 * the first frame. Each answer goes through takeHomeData, which merges it into the member lists,
 * then reloadHomePage, which redraws, and only then is it saved. Hall rows are built only once
 * m_drawn is set after the first frame. Two timers step the carousels only while the page is
 * shown, and taps find their record through view tags.
 */
#include "home/HomeController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/DimmingView.h"
#include "home/Home_ActivityController.h"
#include "home/Home_MSDetailController.h"
#include "home/Home_MSListController.h"
#include "home/Home_MallController.h"
#include "home/Home_PGDetailController.h"
#include "home/Home_PGListController.h"
#include "home/Home_PYListController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewTag.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

namespace {
constexpr int kBannerHeight = 170;
constexpr int kTileHeight = 80;
constexpr int kBlockTitleHeight = 40;
constexpr int kGap = 10;
constexpr int kRowHeight = 100;

const QString kCarouselPlaceholder = QStringLiteral("tc4_4@2x.jpg");
const QString kPicturePlaceholder = QStringLiteral("defaultImage");
// Object name given to every hall description label.
const QString kHallDescription = QStringLiteral("hallDescription");

struct Tile {
    const char *image;
    const char *title;
};
// Tags 200 + index.
constexpr Tile kTiles[] = {
    {"main_1_menu_3", "约牌友"}, {"main_1_menu_2", "订牌馆"}, {"main_1_menu_1", "拜名师"},
    {"main_1_menu_4", "享赛事"}, {"main_1_menu_5", "逛商场"},
};
// The tile icons are both preloaded and set at this same size.
constexpr QSize kTileIconSize(40, 40);
constexpr int kFirstTileTag = 200;
constexpr int kFirstPictureTag = 400;
constexpr int kFirstRowTag = 500;

// A value of a server record as text; missing and null values are empty.
QString text(const QVariantMap &record, const QString &key)
{
    // A missing key gives an invalid QVariant, which counts as null, so missing keys and explicit
    // nulls both become empty text.
    const QVariant value = record.value(key);
    return value.isNull() ? QString() : Format::describe(value);
}

// ServerBaseURL followed directly by the record's path; no URL (the placeholder only) without one.
QUrl imageURL(const QVariantMap &record, const QString &key)
{
    const QString path = text(record, key);
    // The two parts are joined as they are, with no slash added. An empty path gives an invalid
    // URL, so only the placeholder shows.
    return path.isEmpty() ? QUrl() : QUrl(AppServer::ServerBaseURL() + path);
}

QFont systemFont(int pixels)
{
    return TextLayout::systemFont(pixels);
}

int measuredHeight(const QString &text, int pixels, int width)
{
    return TextLayout::wrappedHeight(text, systemFont(pixels), width);
}

QLabel *makeLabel(QWidget *parent, const QRect &frame, int pixels, const char *colour)
{
    auto *label = new PlainLabel(parent);
    label->setGeometry(frame);
    label->setFont(systemFont(pixels));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    return label;
}

QLabel *makeImageView(QWidget *parent, const QRect &frame)
{
    auto *image = new PlainLabel(parent);
    image->setGeometry(frame);
    image->setScaledContents(true);
    return image;
}

QWidget *makeBlock(QWidget *parent, const QRect &frame)
{
    auto *block = new QWidget(parent);
    block->setGeometry(frame);
    block->setAutoFillBackground(true);
    block->setPalette(QPalette(Qt::white));
    return block;
}

// A block's title: green text on the left of its bar.
QPushButton *makeTitleButton(QWidget *parent, const QString &title, int width)
{
    auto *button = new QPushButton(title, parent);
    // The title button spans the block's width less 10 pixels on each side and the full 40-pixel
    // title bar.
    button->setGeometry(10, 0, width - 20, kBlockTitleHeight);
    button->setFont(systemFont(15));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border: none; background: transparent; }")
                              .arg(AppConfig::colorWithHexString(QStringLiteral("#009e6f")).name()));
    return button;
}

QWidget *makeSeparator(QWidget *parent, int y, int width)
{
    auto *line = new QWidget(parent);
    line->setGeometry(0, y, width, 1);
    line->setStyleSheet(QStringLiteral("background: #ececec;"));
    return line;
}

// Pages sideways, settles on whole pages and does not bounce.
QScrollArea *makeCarousel(QWidget *parent, const QRect &frame)
{
    auto *carousel = new QScrollArea(parent);
    carousel->setGeometry(frame);
    carousel->setFrameShape(QFrame::NoFrame);
    auto *pages = new QWidget;
    // Starts one page wide; fillCarousel widens the inner widget to one page per picture.
    pages->resize(frame.size());
    carousel->setWidget(pages);
    TouchScrolling::enablePaging(carousel, frame.width());
    return carousel;
}

// One step of a carousel: the next page, back to the first after the last.
void step(int &index, int count, PageControl *dots, QScrollArea *carousel)
{
    // Indices start at −1, so the first step shows page 0. With 3 pages the index then runs 0 → 1
    // → 2 → 0; with no pages it stays at 0.
    index = index + 1;
    if (index > count - 1)
        index = 0;
    dots->setCurrentPage(index);
    // Scrolls by the carousel's own width, which equals the page width fillCarousel used for both
    // carousels (w and w − 20).
    carousel->horizontalScrollBar()->setValue(index * carousel->width());
}

// Below 80 (55 for a hall's description) the measure + 10, else the block's most.
int fittedHeight(int measure, int limit, int most)
{
    // For example, a teacher text measuring 60 gets 70 and one measuring 100 gets 90. A hall
    // description measuring 40 gets 50 and one measuring 70 gets 65.
    return measure > limit ? most : measure + 10;
}
} // namespace

HomeController::HomeController(QObject *parent)
    : ViewController(parent)
{
}

void HomeController::preloadFirstFrame()
{
    QStringList icons;
    for (const Tile &tile : kTiles)
        icons << QString::fromLatin1(tile.image);
    ImageLibrary::preload(icons, kTileIconSize);
    // The placeholders are preloaded at their natural size, as they are used.
    ImageLibrary::preload({kCarouselPlaceholder, kPicturePlaceholder});
}

void HomeController::viewDidLoad()
{
    createContentViewUI();
}

void HomeController::createContentViewUI()
{
    // Read once. Every frame on the page is computed from this width, and a later resize does not
    // lay the page out again.
    const int w = DimmingView::screenBounds().width();
    m_screenWidth = w;
    QWidget *root = view();

    m_scrollView = new QScrollArea(root);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("homeContent"));
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(AppConfig::colorWithHexString(QStringLiteral("#ececec"))));
    m_scrollView->setWidget(page);
    TouchScrolling::enable(m_scrollView);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scrollView);

    // Banner.
    m_smallScrollView = makeCarousel(page, QRect(0, 0, w, kBannerHeight));
    m_smallScrollView->setObjectName(QStringLiteral("smallScrollView"));
    m_pageControl = new PageControl(page);
    m_pageControl->setGeometry(0, kBannerHeight - 20, w, 20);
    m_pageControl->setHidesForSinglePage(true);
    m_pageControl->setCurrentPage(0);
    // −1 makes the first timer step land on page 0.
    _currentPage = -1;

    // Tiles.
    m_lbView = makeBlock(page, QRect(0, kBannerHeight, w, kTileHeight));
    m_lbView->setObjectName(QStringLiteral("lbView"));
    // Integer division: on a 375-pixel screen each tile is 75 wide and starts at i × 75. The tag
    // 200 + i is what lbButtonClick switches on.
    for (int i = 0; i < 5; ++i) {
        auto *tile = new QPushButton(m_lbView);
        tile->setGeometry(i * w / 5, 0, w / 5, kTileHeight);
        ViewTag::set(tile, kFirstTileTag + i);
        tile->setAccessibleName(QString::fromUtf8(kTiles[i].title));
        tile->setIcon(ImageLibrary::named(QString::fromLatin1(kTiles[i].image), kTileIconSize));
        tile->setIconSize(kTileIconSize);
        // The picture sits above the title: 20 points kept free at the bottom.
        tile->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding-bottom: 20px; }"));
        connect(tile, &QPushButton::clicked, this, [this, tile] { lbButtonClick(tile); });
        QLabel *title = makeLabel(m_lbView, QRect(i * w / 5, 50, w / 5, 30), 12, "#454545");
        title->setText(QString::fromUtf8(kTiles[i].title));
        title->setAlignment(Qt::AlignCenter);
        // The title label lies over the tile button, so it must let taps through to the button.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Featured teacher.
    int y = kBannerHeight + kTileHeight + kGap;
    m_msView = makeBlock(page, QRect(0, y, w, 200));
    m_msView->setObjectName(QStringLiteral("msView"));
    m_msTitle = makeTitleButton(m_msView, QStringLiteral("名师推荐"), w);
    m_msTitle->setObjectName(QStringLiteral("msTitle"));
    connect(m_msTitle, &QPushButton::clicked, this, &HomeController::msButtonClick);
    makeSeparator(m_msView, kBlockTitleHeight, w);
    m_msImageView = makeImageView(m_msView, QRect(10, 50, 90, 90));
    m_msImageView->setObjectName(QStringLiteral("msImageView"));
    m_msHeadName = makeLabel(m_msView, QRect(110, 50, w - 120, 20), 15, "#363636");
    m_msHeadName->setObjectName(QStringLiteral("msHeadName"));
    m_msHeadTitle = makeLabel(m_msView, QRect(110, 72, w - 120, 20), 13, "#454545");
    m_msHeadTitle->setObjectName(QStringLiteral("msHeadTitle"));
    m_msDetail = makeLabel(m_msView, QRect(110, 96, w - 120, 40), 13, "#454545");
    m_msDetail->setObjectName(QStringLiteral("msDetail"));
    m_msDetail->setWordWrap(true);
    m_msDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_msDetailButton = new QPushButton(m_msView);
    m_msDetailButton->setObjectName(QStringLiteral("msDetailButton"));
    // Covers the whole block below the title bar and its separator (from y 41, 159 high). Being
    // created last, it takes taps over the picture and labels, while the title button keeps its
    // own action.
    m_msDetailButton->setGeometry(0, kBlockTitleHeight + 1, w, 200 - kBlockTitleHeight - 1);
    m_msDetailButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_msDetailButton, &QPushButton::clicked, this, &HomeController::msDetailButtonClick);

    // Hot activities.
    y += 200 + kGap;
    m_rmView = makeBlock(page, QRect(0, y, w, kBlockTitleHeight + 146));
    m_rmView->setObjectName(QStringLiteral("rmView"));
    m_rmTitle = makeTitleButton(m_rmView, QStringLiteral("热门活动"), w);
    m_rmTitle->setObjectName(QStringLiteral("rmTitle"));
    connect(m_rmTitle, &QPushButton::clicked, this, &HomeController::rmButtonClick);
    m_rmScrollView = makeCarousel(m_rmView, QRect(10, kBlockTitleHeight, w - 20, 136));
    m_rmScrollView->setObjectName(QStringLiteral("rmScrollView"));
    m_rmPageControl = new PageControl(m_rmView);
    m_rmPageControl->setGeometry(10, 156, w - 20, 20);
    m_rmPageControl->setHidesForSinglePage(true);
    m_rmPageControl->setCurrentPage(0);
    _currentPageRM = -1;

    // Card halls: the last block; its rows come with the data.
    y += m_rmView->height() + kGap;
    m_pgTitleView = makeBlock(page, QRect(0, y, w, kBlockTitleHeight));
    m_pgTitleView->setObjectName(QStringLiteral("pgTitleView"));
    m_pgTitle = makeTitleButton(m_pgTitleView, QStringLiteral("推荐牌馆"), w);
    m_pgTitle->setObjectName(QStringLiteral("pgTitle"));
    connect(m_pgTitle, &QPushButton::clicked, this, &HomeController::pgButtonClick);
    makeSeparator(m_pgTitleView, kBlockTitleHeight - 1, w);
    m_pgView = makeBlock(page, QRect(0, y + kBlockTitleHeight, w, 0));
    m_pgView->setObjectName(QStringLiteral("pgView"));
    page->resize(w, m_pgView->y() + m_pgView->height());

    // When a swipe settles, the scroller goes Inactive and the page index is read back from the
    // scroll position, so the timer continues from the page the member left.
    for (QScrollArea *carousel : {m_smallScrollView.data(), m_rmScrollView.data()}) {
        connect(QScroller::scroller(carousel->viewport()), &QScroller::stateChanged, this,
                [this, carousel](QScroller::State state) {
                    if (state == QScroller::Inactive)
                        scrollViewDidEndDecelerating(carousel);
                });
    }

    // Both carousels step only while the page is shown (viewDidAppear / viewDidDisappear).
    _timer = new Timer(this);
    _timer->setInterval(kPageIntervalMs);
    connect(_timer, &Timer::timeout, this, &HomeController::pageChange);
    _timerRM = new Timer(this);
    _timerRM->setInterval(kPageIntervalMs);
    connect(_timerRM, &Timer::timeout, this, &HomeController::pageChangeRM);

    const QVariant stored = AppConfig::getHomePageData();
    // Anything stored that is not a map counts as no stored copy.
    const bool drawnFromStore = stored.typeId() == QMetaType::QVariantMap;
    // Once the first frame is on screen: the rows below it are made, and the page drawn from
    // the stored copy is asked for afresh (so that no answer arriving first holds up that frame
    // with a second drawing).
    FirstFrame::then(view(), this, [this, drawnFromStore] {
        m_drawn = true;
        reloadHallRows();
        if (drawnFromStore)
            getHomeData();
    });
    // Without a stored copy, the request goes out at once. If its answer comes before the first
    // frame, the hall rows wait for the FirstFrame callback, because m_drawn is still false.
    if (!drawnFromStore) {
        getHomeData();
        return;
    }
    // Drawn synchronously so the first frame shows the stored content; only the hall rows are
    // deferred.
    takeHomeData(stored.toMap());
    reloadHomePage();
}

void HomeController::getHomeData()
{
    ServerRequest request;
    request.path = QStringLiteral("shop/index.ajax");
    request.channel = ServerRequest::Channel::Toast;
    AppServer::send(this, request, [this](const ServerReply &reply) {
        const QVariant data = reply.dataObject();
        // Data that is no object draws nothing new and replaces nothing.
        if (data.typeId() != QMetaType::QVariantMap)
            return;
        takeHomeData(data.toMap());
        reloadHomePage();
        // Saved only after it has been taken and drawn, and only when it is a map.
        AppConfig::saveHomePageData(data);
    });
}

void HomeController::takeHomeData(const QVariantMap &data)
{
    // A list or teacher missing from the answer keeps what the page shows, so every row and
    // page drawn still opens the record it was drawn from.
    const QVariantList activities = data.value(QStringLiteral("activityList")).toList();
    if (!activities.isEmpty()) {
        // Both carousels show the same activity list. The two copies let each carousel keep its
        // own page count.
        _smallScrollViewImg = activities;
        m_activityList = activities;
    }
    const QVariant teacher = data.value(QStringLiteral("teacher"));
    // A teacher replaces the old one only when it is a non-empty map.
    if (teacher.typeId() == QMetaType::QVariantMap && !teacher.toMap().isEmpty())
        m_teacher = teacher.toMap();
    const QVariantList brands = data.value(QStringLiteral("brandList")).toList();
    if (!brands.isEmpty())
        m_brandList = brands;
}

void HomeController::fillCarousel(const QVariantList &activities, QScrollArea *carousel, PageControl *dots, int pageWidth)
{
    QWidget *pages = carousel->widget();
    // Old pages are deleted first, so a shorter list leaves no stale pictures behind. The tags 400
    // + i start again from 400.
    qDeleteAll(pages->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    const QPixmap placeholder = ImageLibrary::named(kCarouselPlaceholder);
    for (int i = 0; i < activities.size(); ++i) {
        QLabel *image = makeImageView(pages, QRect(i * pageWidth, 0, pageWidth, carousel->height()));
        ViewTag::set(image, kFirstPictureTag + i);
        RemoteImageCache::shared()->setImageWithURL(image, imageURL(activities.at(i).toMap(), QStringLiteral("headUrl")),
                                                    placeholder);
        image->show();
    }
    dots->setNumberOfPages(int(activities.size()));
    // The inner widget is one carousel width per picture, for example 3 × 375 = 1125 for the
    // banner.
    pages->resize(carousel->width() * int(activities.size()), carousel->height());
}

void HomeController::reloadHomePage()
{
    const int w = m_screenWidth;
    if (!_smallScrollViewImg.isEmpty()) {
        fillCarousel(_smallScrollViewImg, m_smallScrollView, m_pageControl, w);
        // Only when there are pictures: an empty list leaves the old carousel and its timer as
        // they were.
        fireNowIfShown(_timer);
    }

    if (!m_teacher.isEmpty()) {
        RemoteImageCache::shared()->setImageWithURL(m_msImageView, imageURL(m_teacher, QStringLiteral("head")),
                                                    ImageLibrary::named(kPicturePlaceholder));
        m_msHeadName->setText(text(m_teacher, QStringLiteral("name")));
        m_msHeadTitle->setText(text(m_teacher, QStringLiteral("seekProject")));
        const QString present = text(m_teacher, QStringLiteral("present"));
        m_msDetail->setText(present);
        if (!present.isEmpty()) {
            const QRect frame = m_msDetail->geometry();
            // The text box grows or shrinks to the measured height, capped at 90 pixels.
            m_msDetail->setGeometry(frame.x(), frame.y(), frame.width(),
                                    fittedHeight(measuredHeight(present, 13, frame.width()), 80, 90));
        }
    }

    if (!m_activityList.isEmpty()) {
        fillCarousel(m_activityList, m_rmScrollView, m_rmPageControl, w - 20);
        fireNowIfShown(_timerRM);
    }

    // Before the first frame, reloadHallRows is left to the FirstFrame callback.
    if (m_drawn)
        reloadHallRows();
}

// The rows lie below the first screen: they are made once the page's first frame is drawn
// (a row's description shapes slowly), so that frame does not wait for them.
void HomeController::reloadHallRows()
{
    if (m_brandList.isEmpty())
        return;
    const int w = m_screenWidth;
    // All existing rows are deleted before the list is rebuilt from m_brandList.
    qDeleteAll(m_pgView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    const int width = m_pgView->width();
    const QPixmap placeholder = ImageLibrary::named(kPicturePlaceholder);
    for (int i = 0; i < m_brandList.size(); ++i) {
        const QVariantMap hall = m_brandList.at(i).toMap();
        auto *row = new QWidget(m_pgView);
        row->setGeometry(0, kRowHeight * i, width, kRowHeight);
        QLabel *image = makeImageView(row, QRect(10, 5, 110, 90));
        ViewTag::set(image, kFirstRowTag + i);
        RemoteImageCache::shared()->setImageWithURL(image, imageURL(hall, QStringLiteral("head")), placeholder);
        QLabel *name = makeLabel(row, QRect(130, 5, width - 140, 25), 15, "#454545");
        name->setText(text(hall, QStringLiteral("name")));
        const QString brandDesc = text(hall, QStringLiteral("brandDesc"));
        // An empty description keeps the full 65 pixels without being measured; otherwise it gets
        // its measure + 10 up to a limit of 55, and 65 above that.
        const int descriptionHeight =
            brandDesc.isEmpty() ? 65 : fittedHeight(measuredHeight(brandDesc, 13, width - 140), 55, 65);
        QLabel *description = makeLabel(row, QRect(130, 30, width - 140, descriptionHeight), 13, "#707070");
        description->setObjectName(kHallDescription);
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        description->setText(brandDesc);
        makeSeparator(row, kRowHeight - 1, width);
        auto *button = new QPushButton(row);
        button->setGeometry(0, 0, width, kRowHeight);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // The button's tag is 500 + 10 × i, which toPGDetailMethod turns back into i. The third
        // row, for example, gets 520.
        ViewTag::set(button, kFirstRowTag + 10 * i);
        button->setAccessibleName(name->text());
        connect(button, &QPushButton::clicked, this, [this, button] { toPGDetailMethod(button); });
        row->show();
    }
    // Rows are 100 pixels each. The scroll content is then extended to the bottom of the last row.
    m_pgView->resize(width, kRowHeight * int(m_brandList.size()));
    m_scrollView->widget()->resize(w, m_pgView->y() + m_pgView->height());
}

void HomeController::fireNowIfShown(Timer *timer)
{
    // New pictures show at once; a covered page stays still until it is shown again.
    if (isAppeared())
        timer->setNextFire(0);
}

void HomeController::pageChange()
{
    step(_currentPage, int(_smallScrollViewImg.size()), m_pageControl, m_smallScrollView);
}

void HomeController::pageChangeRM()
{
    step(_currentPageRM, int(m_activityList.size()), m_rmPageControl, m_rmScrollView);
}

void HomeController::scrollViewDidEndDecelerating(QScrollArea *scrollView)
{
    // qMax guards against division by zero for a carousel with no width. For example, a value of
    // 750 on a 375-wide carousel gives page 2.
    const int width = qMax(1, scrollView->width());
    const int index = scrollView->horizontalScrollBar()->value() / width;
    if (scrollView == m_smallScrollView) {
        _currentPage = index;
        m_pageControl->setCurrentPage(index);
    } else if (scrollView == m_rmScrollView) {
        _currentPageRM = index;
        m_rmPageControl->setCurrentPage(index);
    }
}

void HomeController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Fires at once: on the first showing this lands on page 0; when the page is shown again, it
    // moves on one page.
    _timer->setNextFire(0);
    _timerRM->setNextFire(0);
}

void HomeController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Stopped so that a covered page stops scrolling; fireNowIfShown then leaves it still until
    // viewDidAppear.
    _timer->stop();
    _timerRM->stop();
}

void HomeController::push(ViewController *controller)
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(controller, true);
    else
        delete controller;
}

void HomeController::lbButtonClick(QWidget *sender)
{
    // The offset from 200 follows the order of kTiles. Tiles 1 and 3 share their handlers with the
    // halls and activities block titles.
    switch (ViewTag::tag(sender) - kFirstTileTag) {
    case 0:
        // The invitation list.
        push(new Home_PYListController);
        return;
    case 1:
        pgButtonClick();
        return;
    case 2:
        push(new Home_MSListController);
        return;
    case 3:
        rmButtonClick();
        return;
    case 4:
        push(new Home_MallController);
        return;
    default:
        return;
    }
}

void HomeController::toPGDetailMethod(QWidget *sender)
{
    // For example, tag 520 gives (520 − 500) / 10 = row 2. An index outside the current list opens
    // nothing.
    const int index = (ViewTag::tag(sender) - kFirstRowTag) / 10;
    if (index < 0 || index >= m_brandList.size())
        return;
    const QVariantMap hall = m_brandList.at(index).toMap();
    auto *detail = new Home_PGDetailController;
    // id, name and brandPhone are read as text, so a missing or null value reaches the detail page
    // as empty.
    detail->setBrandId(text(hall, QStringLiteral("id")));
    detail->setBrandTitle(text(hall, QStringLiteral("name")));
    detail->setBrandPhone(text(hall, QStringLiteral("brandPhone")));
    push(detail);
}

void HomeController::msButtonClick()
{
    // The teacher list opens on its recommended tab.
    auto *list = new Home_MSListController;
    list->setHomeComeOn(true);
    push(list);
}

void HomeController::msDetailButtonClick()
{
    // No teacher drawn yet: nothing to open.
    if (m_teacher.isEmpty())
        return;
    auto *detail = new Home_MSDetailController;
    detail->setTeacherId(text(m_teacher, QStringLiteral("id")));
    detail->setTeacherTitle(text(m_teacher, QStringLiteral("name")));
    push(detail);
}

void HomeController::rmButtonClick()
{
    push(new Home_ActivityController);
}

void HomeController::pgButtonClick()
{
    push(new Home_PGListController);
}
