/*
 * Runs the evaluation page for one order: a one-to-five rating, a text and up to kMaximumPhotos
 * photos, sent to the server as one comment. Each picked photo is reduced, given a key and
 * uploaded at once; uploadEnded stores its URL or drops it. Submitting moves m_submit from Idle to
 * WaitingForUploads, and sendWhenStored sends only when no upload is under way, so the request
 * waits for the last photo; success locks the page as Done and pops back after a delay.
 * reloadFootView rebuilds the photo strip from m_photos after photos are added or removed and on
 * each resize of the view.
 */
#include "orders/Order_EvaluationController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/ImagePicker.h"
#include "core/NoticeHUD.h"
#include "orders/OrderRecord.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Shown in the evaluation field while it is empty.
const QString kTextPlaceholder = QStringLiteral("说点什么吧...");
// Photos start 40 points down the foot panel, below its caption at 10 to 30.
constexpr int kStripTop = 40;
constexpr int kPlaceSide = 80;
// The delete badge is 24 square and reaches 12 points (half its side) beyond the photo's top and
// right edges, so it is centred on the corner.
constexpr int kBadgeSide = 24;
// Height of the bar under the scroll view; the 36-high submit button gets (50 - 36) / 2 = 7 points
// above and below.
constexpr int kButtonStrip = 50;
// The success message stays this long before the member is taken back to the list.
constexpr int kEvaluatedReturnDelayMs = 1800;

// The signed-in member's id as text; empty when none is stored.
QString memberIdText()
{
    const QVariant id = AppConfig::getUserInfoByKey(QStringLiteral("id"));
    return id.isNull() ? QString() : Format::describe(id);
}

// Where the strip's place `i` starts for a page `width` wide: three 80-point places with equal
// gaps, the gap truncated to whole points.
int placeX(int width, int i)
{
    // For a page 375 wide: gap = (375 - 240) / 4 = 33, so the places start at 33, 146 and 259, and
    // the last ends at 339, leaving 36 at the right edge (the gap plus the 3 points lost to
    // truncation).
    const int gap = (width - 3 * kPlaceSide) / 4;
    return gap + i * (gap + kPlaceSide);
}
} // namespace

Order_EvaluationController::Order_EvaluationController(QObject *parent)
    : ViewController(parent)
{
}

// The back action pops one screen; reloadFootView runs last so the strip gets add buttons for the
// built view's width.
void Order_EvaluationController::viewDidLoad()
{
    setTitle(QStringLiteral("订单评价"));
    FormStyle::setUpScreen(this, QStringLiteral("#009e6f"), [this] { popToScreenBelow(1); });
    buildViews();

    FormStyle::colorCaptions(m_scrollView->widget(), AppConfig::colorWithHexString(QStringLiteral("#454545")));
    reloadFootView();
}

void Order_EvaluationController::buildViews()
{
    m_scrollView = FormStyle::makeScrollView(view());
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("evaluationBody"));
    FormStyle::setBackground(body, AppConfig::colorWithHexString(QStringLiteral("#ececec")));
    // A tap on the page outside the text takes the focus: editing ends.
    body->setFocusPolicy(Qt::ClickFocus);
    auto *blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 0, 0, 0);
    // A spacing of 10 lets the grey body background show between the white panels.
    blocks->setSpacing(10);

    QWidget *rating = FormStyle::makePanel(body);
    auto *stars = new QHBoxLayout(rating);
    stars->setContentsMargins(15, 8, 15, 8);
    stars->setSpacing(6);
    stars->addWidget(new PlainLabel(QStringLiteral("评分"), rating));
    stars->addSpacing(10);
    QIcon starIcon;
    starIcon.addPixmap(ImageLibrary::named(QStringLiteral("icon_pj1"), QSize(30, 30)), QIcon::Normal, QIcon::Off);
    starIcon.addPixmap(ImageLibrary::named(QStringLiteral("icon_pj2"), QSize(30, 30)), QIcon::Normal, QIcon::On);
    // Each star shows the first icon while unchecked and the second while checked; star k reports
    // k + 1.
    for (int k = 0; k < 5; ++k) {
        auto *star = new QPushButton(rating);
        star->setObjectName(QStringLiteral("star%1").arg(k + 1));
        star->setCheckable(true);
        star->setIcon(starIcon);
        star->setIconSize(QSize(30, 30));
        star->setFixedSize(36, 36);
        star->setFlat(true);
        star->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // Checked only through a tap's rating, never by toggling itself.
        connect(star, &QPushButton::clicked, this, [this, k] { starButtonClick(k + 1); });
        // m_stars keeps the five buttons so starButtonClick can check and uncheck them.
        m_stars[k] = star;
        stars->addWidget(star);
    }
    stars->addStretch();
    blocks->addWidget(rating);

    QWidget *words = FormStyle::makePanel(body);
    m_evaluation = new EMTextView(words);
    m_evaluation->setObjectName(QStringLiteral("evaluation"));
    m_evaluation->setFixedHeight(120);
    m_evaluation->setFrameShape(QFrame::NoFrame);
    m_evaluation->setPlaceholder(kTextPlaceholder);
    auto *wordsColumn = new QVBoxLayout(words);
    wordsColumn->setContentsMargins(15, 8, 15, 8);
    wordsColumn->addWidget(m_evaluation);
    blocks->addWidget(words);

    m_footView = FormStyle::makePanel(body);
    m_footView->setObjectName(QStringLiteral("footView"));
    // Fixed at 40 + 80 + 20 = 140: caption, one row of places and a margin; the strip's pieces are
    // placed by hand with setGeometry, not by a layout.
    m_footView->setFixedHeight(kStripTop + kPlaceSide + 20);
    auto *photosCaption = new PlainLabel(QStringLiteral("上传图片（最多3张）"), m_footView);
    photosCaption->setGeometry(15, 10, 240, 20);
    blocks->addWidget(m_footView);
    // Room below the strip, so its last row scrolls clear of the bottom.
    blocks->addSpacing(100);
    blocks->addStretch();
    m_scrollView->setWidget(body);

    m_submitButton = new QPushButton(QStringLiteral("提交评价"), view());
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFixedHeight(36);
    m_submitButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009e6f; border: none;"
                                                 " border-radius: 4px; font-size: 16px; }"
                                                 "QPushButton:disabled { color: #8fcfbb; }"));
    // The scroll view takes all spare height and the button bar sits beneath it.
    auto *page = new QVBoxLayout(view());
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_scrollView, 1);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(15, (kButtonStrip - 36) / 2, 15, (kButtonStrip - 36) / 2);
    bar->addWidget(m_submitButton);
    page->addLayout(bar);
    connect(m_submitButton, &QPushButton::clicked, this, &Order_EvaluationController::submitButtonClick);

    // The strip is laid out for the page's width: again when it changes.
    view()->installEventFilter(this);
}

// Rebuilds the strip on every resize of the view so the places follow the new width; the event is
// then passed on to the base class.
bool Order_EvaluationController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && isViewLoaded() && watched == view())
        reloadFootView();
    return ViewController::eventFilter(watched, event);
}

// Fills stars 1 to stars and empties the rest, so tapping the third star shows three full stars
// whatever was shown before; values outside 1 to 5 are ignored.
void Order_EvaluationController::starButtonClick(int stars)
{
    if (stars < 1 || stars > 5)
        return;
    for (int k = 0; k < 5; ++k) {
        if (m_stars[k])
            m_stars[k]->setChecked(k < stars);
    }
    m_starCount = stars;
}

// Pictures in strip order, including ones still uploading.
QList<QImage> Order_EvaluationController::uploadImages() const
{
    QList<QImage> images;
    for (const Photo &photo : m_photos)
        images.append(photo.image);
    return images;
}

// URLs in strip order; a photo still uploading gives an empty entry, which is why send waits until
// no upload is under way.
QStringList Order_EvaluationController::uploadImagesURL() const
{
    QStringList urls;
    for (const Photo &photo : m_photos)
        urls.append(photo.url);
    return urls;
}

int Order_EvaluationController::uploadsUnderWay() const
{
    return int(std::count_if(m_photos.cbegin(), m_photos.cend(), [](const Photo &photo) { return photo.uploading; }));
}

// Found by object name among the strip's children; old pieces were unparented by reloadFootView,
// so only the current ones are returned.
QList<QPushButton *> Order_EvaluationController::addButtons() const
{
    return m_footView ? m_footView->findChildren<QPushButton *>(QStringLiteral("addButton")) : QList<QPushButton *>();
}

QList<QLabel *> Order_EvaluationController::photoViews() const
{
    return m_footView ? m_footView->findChildren<QLabel *>(QStringLiteral("photoView")) : QList<QLabel *>();
}

QList<QPushButton *> Order_EvaluationController::deleteButtons() const
{
    return m_footView ? m_footView->findChildren<QPushButton *>(QStringLiteral("deleteButton")) : QList<QPushButton *>();
}

void Order_EvaluationController::reloadFootView()
{
    if (!m_footView)
        return;
    // Only buttons and photo labels are removed; the caption, a label with another name, stays.
    for (QWidget *piece : m_footView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QPushButton *>(piece) && piece->objectName() != QLatin1String("photoView"))
            continue;
        // Out of the strip at once, deleted once idle: a badge may be the one whose tap is
        // being handled.
        piece->hide();
        piece->setParent(nullptr);
        piece->deleteLater();
    }
    const int width = view()->width();
    // Places from m_photos.size() on get an add button: with one photo, places two and three show
    // add buttons, and a full strip shows none.
    for (int i = 0; i < kMaximumPhotos; ++i) {
        const int x = placeX(width, i);
        if (i >= m_photos.size()) {
            auto *add = new QPushButton(m_footView);
            add->setObjectName(QStringLiteral("addButton"));
            add->setGeometry(x, kStripTop, kPlaceSide, kPlaceSide);
            add->setIcon(QIcon(ImageLibrary::named(QStringLiteral("group_participant_addHL"), QSize(kPlaceSide, kPlaceSide))));
            add->setIconSize(QSize(kPlaceSide, kPlaceSide));
            add->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            connect(add, &QPushButton::clicked, this, &Order_EvaluationController::photoButtonClick);
            add->show();
            continue;
        }
        auto *photo = new PlainLabel(m_footView);
        photo->setObjectName(QStringLiteral("photoView"));
        photo->setGeometry(x, kStripTop, kPlaceSide, kPlaceSide);
        // The reduced photo is scaled into the 80-point label.
        photo->setScaledContents(true);
        photo->setPixmap(QPixmap::fromImage(m_photos.at(i).image));
        photo->show();
        // The badge over the photo's top-right corner; it names its photo, not a place, so a
        // strip rebuilt meanwhile cannot make it delete another one.
        auto *badge = new QPushButton(m_footView);
        badge->setObjectName(QStringLiteral("deleteButton"));
        // x + 80 - 12 puts the badge's centre on the photo's right edge, and kStripTop - 12 puts
        // it on the top edge.
        badge->setGeometry(x + kPlaceSide - 12, kStripTop - 12, kBadgeSide, kBadgeSide);
        badge->setIcon(QIcon(ImageLibrary::named(QStringLiteral("removesx"), QSize(kBadgeSide - 4, kBadgeSide - 4))));
        badge->setIconSize(QSize(kBadgeSide - 4, kBadgeSide - 4));
        badge->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 12px; }"));
        const quint64 key = m_photos.at(i).key;
        connect(badge, &QPushButton::clicked, this, [this, key] {
            const qsizetype index = indexOf(key);
            if (index >= 0)
                photoDeleteButtonClick(int(index));
        });
        badge->show();
        // Kept above the photo label it overlaps, so its tap reaches it.
        badge->raise();
    }
}

// The removed photo may have been the last upload a waiting submit needed, so sendWhenStored runs
// afterwards.
void Order_EvaluationController::photoDeleteButtonClick(int position)
{
    if (position < 0 || position >= m_photos.size())
        return;
    m_photos.removeAt(position);
    reloadFootView();
    sendWhenStored();
}

// This page is the picker's delegate and receives the chosen items in imagePickerDidFinishPicking.
void Order_EvaluationController::photoButtonClick()
{
    auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
    picker->setMaximumCount(kMaximumPhotos);
    picker->setMediaTypes(ImagePicker::Images);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void Order_EvaluationController::imagePickerDidFinishPicking(ImagePicker *, const QList<ImagePickerItem> &items)
{
    // After the evaluation was sent, new picks are ignored.
    if (items.isEmpty() || m_submit == Submit::Done)
        return;
    // Every item, not only the first: a movie or an unreadable picture anywhere spoils the pick.
    const bool allPhotos = std::all_of(items.cbegin(), items.cend(), [](const ImagePickerItem &item) {
        return item.kind == ImagePickerItem::Kind::Photo && !item.image().isNull();
    });
    if (!allPhotos) {
        NoticeHUD::showPrompt(QStringLiteral("图片选择错误"));
        return;
    }
    // At most kMaximumPhotos items are kept, even if the picker returned more.
    const QList<ImagePickerItem> picked = items.mid(0, kMaximumPhotos);
    // The oldest photos make room for the new ones.
    while (!m_photos.isEmpty() && m_photos.size() + picked.size() > kMaximumPhotos)
        m_photos.removeFirst();
    // The hint counts the items picked, before any is dropped for failing to reduce.
    showHint(Format::string(QStringLiteral("选择了%ld张图片"), qlonglong(picked.size())));
    for (const ImagePickerItem &item : picked) {
        const QImage reduced = AppConfig::imageByScalingAndCroppingForSize(QSize(kPhotoSide, kPhotoSide), item.image());
        if (reduced.isNull())
            continue;
        // Keys only grow, so each stays unique after deletions; uploads and badges find their
        // photo by key, not by position.
        const quint64 key = m_nextKey++;
        // Marked uploading until uploadEnded answers for this key.
        m_photos.append(Photo{key, reduced, QString(), true});
        uploadImag(key, reduced);
    }
    reloadFootView();
}

qsizetype Order_EvaluationController::indexOf(quint64 key) const
{
    for (qsizetype i = 0; i < m_photos.size(); ++i) {
        if (m_photos.at(i).key == key)
            return i;
    }
    return -1;
}

// A reply without success and a failed request both end in uploadEnded with an empty URL, which
// means the upload failed.
void Order_EvaluationController::uploadImag(quint64 key, const QImage &image)
{
    AppServer::uploadImage(
        this, image, ServerRequest::Channel::Silent,
        [this, key](const ImageUploadReply &reply) { uploadEnded(key, reply.success ? reply.url : QString()); },
        [this, key] { uploadEnded(key, QString()); });
}

void Order_EvaluationController::uploadEnded(quint64 key, const QString &url)
{
    // The answer belongs to its photo wherever that photo stands now; one deleted meanwhile
    // is forgotten.
    const qsizetype index = indexOf(key);
    if (index < 0)
        return;
    if (url.isEmpty()) {
        // A photo that is not stored cannot be evaluated with: it goes, and a submit waiting
        // for it stops.
        m_photos.removeAt(index);
        // Only a waiting submit is reset; a send already under way is left alone.
        if (m_submit == Submit::WaitingForUploads)
            m_submit = Submit::Idle;
        NoticeHUD::showError(QStringLiteral("图片上传失败"));
        // The strip is rebuilt only once the view exists.
        if (isViewLoaded())
            reloadFootView();
        return;
    }
    // The photo now counts as stored, which may be the last one a waiting submit needs.
    m_photos[index].url = url;
    m_photos[index].uploading = false;
    sendWhenStored();
}

void Order_EvaluationController::submitButtonClick()
{
    // Waiting, sending or done: the tap is ignored.
    if (m_submit != Submit::Idle)
        return;
    if (m_starCount == 0) {
        NoticeHUD::showPrompt(QStringLiteral("请选择评分"));
        return;
    }
    if (!m_evaluation || m_evaluation->text().isEmpty()) {
        NoticeHUD::showPrompt(QStringLiteral("请填写评价内容"));
        return;
    }
    m_submit = Submit::WaitingForUploads;
    // The notice shows only when uploads hold the send back; the request itself then shows its own
    // waiting HUD.
    if (uploadsUnderWay() > 0)
        NoticeHUD::show(QString());
    sendWhenStored();
}

// Called after each event that may remove the last obstacle: a submit, a stored upload and a
// deleted photo.
void Order_EvaluationController::sendWhenStored()
{
    if (m_submit == Submit::WaitingForUploads && uploadsUnderWay() == 0)
        send();
}

void Order_EvaluationController::send()
{
    // Sending blocks further submits until the reply arrives.
    m_submit = Submit::Sending;
    ServerRequest request;
    request.path = QStringLiteral("shop/comment/signComment.ajax");
    // imgs joins the URLs with commas in strip order; with no photos it is empty text.
    request.parameters = QVariantMap{
        {QStringLiteral("memberId"), memberIdText()},
        {QStringLiteral("type"), m_orderType},
        {QStringLiteral("orderId"), m_orderId},
        {QStringLiteral("mainId"), m_mainId},
        {QStringLiteral("num"), QString::number(m_starCount)},
        {QStringLiteral("content"), m_evaluation ? m_evaluation->text() : QString()},
        {QStringLiteral("imgs"), uploadImagesURL().join(u',')},
    };
    request.waiting = ServerRequest::Waiting::NoticeHUD;
    // On failure the state returns to Idle, so the member can submit again.
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            // One evaluation per order: the page stays locked until it closes.
            m_submit = Submit::Done;
            NoticeHUD::showSuccess(QStringLiteral("评价成功"));
            OrderRecord::postChanged();
            // Tied to the page: once it is gone nothing is popped.
            Timer::singleShot(kEvaluatedReturnDelayMs, this, [this] { popToScreenBelow(2); });
        },
        [this] { m_submit = Submit::Idle; });
}
