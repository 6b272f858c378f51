/*
 * Builds the report form inside a scroll area: a column of checkable reason buttons, a description
 * box, a strip of three photo slots and a submit button. Each picked photo starts its own upload
 * under a key from a running counter. uploadEnded files successful answers into m_uploadImages and
 * rebuilds the strip through reloadFootView, which a delete in the photo browser also calls. The
 * browser reads its photos through the delegate methods straight from m_uploadImages. subBtnClick
 * sends the reason, description and uploaded paths, with m_sending allowing one request at a time,
 * and closes the screen after a success.
 */
#include "home/ReportController.h"

#include "core/AppConfig.h"
#include "core/AppServer.h"
#include "core/EMTextView.h"
#include "core/FormStyle.h"
#include "core/ImagePicker.h"
#include "core/NoticeHUD.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ViewTag.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Reason buttons carry the tags 101, 102 and 103, in the order of kReasons.
constexpr int kFirstReasonTag = 101;
// The strip's height is kSlotSide plus twice this margin, so 80 + 2 × 10 = 100.
constexpr int kStripTop = 10;
// subBtnClick refuses to send while this placeholder is showing.
const QString kPlaceholder = QStringLiteral("请输入描述（选填）");
const QStringList kReasons{QStringLiteral("虚假信息"), QStringLiteral("广告骚扰"), QStringLiteral("违法违规")};
} // namespace

ReportController::ReportController(QObject *parent)
    : ViewController(parent)
{
}

void ReportController::viewDidLoad()
{
    setTitle(QStringLiteral("举报"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });

    // The content widget built below goes into this scroll area at the end, so the whole form
    // scrolls as one.
    m_scrollView = FormStyle::makeScrollView(view());
    auto *content = new QWidget;
    FormStyle::setBackground(content, QColor(QStringLiteral("#ececec")));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    auto *caption = new PlainLabel(QStringLiteral("举报原因"), content);
    FormStyle::setTextColor(caption, QColor(QStringLiteral("#454545")));
    column->addWidget(caption);
    auto *reasons = FormStyle::makePanel(content);
    auto *reasonRows = new QVBoxLayout(reasons);
    reasonRows->setContentsMargins(10, 0, 10, 0);
    reasonRows->setSpacing(0);
    // The icon's On pixmap marks the checked reason. btnCLick, not a button group, keeps the
    // choice to one.
    for (int i = 0; i < kReasons.size(); ++i) {
        auto *button = new QPushButton(kReasons.at(i), reasons);
        ViewTag::set(button, kFirstReasonTag + i);
        button->setCheckable(true);
        QIcon icon;
        icon.addPixmap(ImageLibrary::named(QStringLiteral("xuanzhongWhite")), QIcon::Normal, QIcon::Off);
        icon.addPixmap(ImageLibrary::named(QStringLiteral("xuanzhong")), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setFixedHeight(44);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left;"
                                             " color: #454545; font-size: 16px; }"));
        // Clicking the reason that is already checked toggles it off first, and btnCLick then
        // checks it again, so one reason always stays chosen.
        connect(button, &QPushButton::clicked, this, [this, button] { btnCLick(button); });
        reasonRows->addWidget(button);
        m_reasons.append(button);
    }
    column->addWidget(reasons);

    m_textView = new EMTextView(content);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFixedHeight(120);
    m_textView->setStyleSheet(QStringLiteral("background: white; font-size: 16px; border: none;"));
    m_textView->setPlaceholder(kPlaceholder);
    column->addWidget(m_textView);

    m_photoView = FormStyle::makePanel(content);
    m_photoView->setObjectName(QStringLiteral("photoView"));
    m_photoView->setFixedHeight(kSlotSide + 2 * kStripTop);
    // The three slots with four equal gaps around them, at any width of the strip.
    auto *strip = new QHBoxLayout(m_photoView);
    strip->setContentsMargins(0, kStripTop, 0, kStripTop);
    strip->setSpacing(0);
    column->addWidget(m_photoView);

    m_submitBtn = FormStyle::makeGreenButton(QStringLiteral("提交"), 3, content);
    m_submitBtn->setObjectName(QStringLiteral("submitBtn"));
    m_submitBtn->setFixedHeight(44);
    connect(m_submitBtn, &QPushButton::clicked, this, &ReportController::subBtnClick);
    column->addWidget(m_submitBtn);
    column->addStretch();
    m_scrollView->setWidget(content);

    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);

    // Preselecting the first reason means m_currentPage is never empty at submit time. This needs
    // kReasons to be non-empty.
    btnCLick(m_reasons.first());
    // With no photos yet, the first build of the strip gives three add buttons.
    reloadFootView();
}

QPushButton *ReportController::reasonButton(int index) const
{
    // Returns null for an index out of range, and also when the QPointer's button has already been
    // deleted.
    return index >= 0 && index < m_reasons.size() ? m_reasons.at(index).data() : nullptr;
}

void ReportController::btnCLick(QPushButton *button)
{
    if (!button)
        return;
    // Null entries are skipped. Comparing each entry with the clicked button leaves exactly that
    // one checked.
    for (const QPointer<QPushButton> &reason : std::as_const(m_reasons)) {
        if (reason)
            reason->setChecked(reason == button);
    }
    // subBtnClick sends this caption of the chosen reason as "mContent".
    m_currentPage = Format::string(QStringLiteral("%@"), button->text());
}

QList<QPushButton *> ReportController::photoButtons() const
{
    return m_photoView ? m_photoView->findChildren<QPushButton *>(QStringLiteral("photoButton")) : QList<QPushButton *>();
}

QList<QPushButton *> ReportController::addButtons() const
{
    return m_photoView ? m_photoView->findChildren<QPushButton *>(QStringLiteral("addButton")) : QList<QPushButton *>();
}

void ReportController::reloadFootView()
{
    if (!m_photoView)
        return;
    // The strip is rebuilt from scratch each time. Only direct children are taken, which are the
    // slot buttons themselves.
    for (QPushButton *slot : m_photoView->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Out of the strip at once, deleted once idle: the tapped slot may be among them.
        slot->hide();
        slot->setParent(nullptr);
        slot->deleteLater();
    }
    // Deleting the layout items removes the old stretches and widget entries. The widgets are not
    // owned by the items, so they wait for deleteLater.
    auto *strip = static_cast<QHBoxLayout *>(m_photoView->layout());
    while (QLayoutItem *item = strip->takeAt(0))
        delete item;
    // The pattern is stretch, slot, stretch, slot, stretch, slot, stretch: four equal stretches
    // around three slots.
    strip->addStretch();
    for (int i = 0; i < kMaximumPhotos; ++i) {
        auto *slot = new QPushButton(m_photoView);
        slot->setFixedSize(kSlotSide, kSlotSide);
        strip->addWidget(slot);
        strip->addStretch();
        slot->setIconSize(QSize(kSlotSide, kSlotSide));
        slot->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // With two stored photos, slots 0 and 1 become photoButton and slot 2 becomes addButton.
        if (i < m_uploadImages.size()) {
            slot->setObjectName(QStringLiteral("photoButton"));
            slot->setIcon(QIcon(QPixmap::fromImage(m_uploadImages.at(i).image)));
            // Tapping any photo slot opens the browser at the first photo, not at the tapped one.
            connect(slot, &QPushButton::clicked, this, &ReportController::showImage);
        } else {
            slot->setObjectName(QStringLiteral("addButton"));
            slot->setIcon(QIcon(ImageLibrary::named(QStringLiteral("group_participant_addHL"), QSize(kSlotSide, kSlotSide))));
            connect(slot, &QPushButton::clicked, this, &ReportController::imageBtnClick);
        }
        slot->show();
    }
}

void ReportController::imageBtnClick()
{
    auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
    // This caps a single pick. The total cap across picks is applied in
    // imagePickerDidFinishPicking.
    picker->setMaximumCount(kMaximumPhotos);
    picker->setMediaTypes(ImagePicker::Images);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void ReportController::imagePickerDidFinishPicking(ImagePicker *, const QList<ImagePickerItem> &items)
{
    if (items.isEmpty())
        return;
    // The pick is cut to at most three items before any counting.
    const QList<ImagePickerItem> picked = items.mid(0, kMaximumPhotos);
    // Room for the new photos, counting those still uploading: the oldest go first, so the
    // form never holds more than three.
    qsizetype excess = m_uploadImages.size() + m_uploading.size() + picked.size() - kMaximumPhotos;
    bool dropped = false;
    while (excess > 0 && !m_uploadImages.isEmpty()) {
        m_uploadImages.removeFirst();
        dropped = true;
        --excess;
    }
    // A dropped key is no longer in m_uploading, so uploadEnded ignores that upload's answer.
    while (excess > 0 && !m_uploading.isEmpty()) {
        m_uploading.removeFirst();
        --excess;
    }
    // Only dropping a shown photo changes the strip. Dropped uploads never had a slot.
    if (dropped)
        reloadFootView();
    showHint(Format::string(QStringLiteral("选择了%ld张图片"), qlonglong(picked.size())));
    // Every item, not only the first: a movie or an unreadable file anywhere spoils the pick.
    const bool allPhotos = std::all_of(picked.cbegin(), picked.cend(), [](const ImagePickerItem &item) {
        return item.kind == ImagePickerItem::Kind::Photo && !item.image().isNull();
    });
    if (!allPhotos) {
        NoticeHUD::showPrompt(QStringLiteral("图片选择错误"));
        return;
    }
    for (const ImagePickerItem &item : picked) {
        // Keys count up from 1 and are never reused, so an answer for a dropped upload can never
        // match a newer one.
        const quint64 key = m_nextKey++;
        m_uploading.append(key);
        // Each photo is scaled and cropped to 300 × 300. This copy is also the one later shown in
        // the strip and the browser.
        uploadImag(key, AppConfig::imageByScalingAndCroppingForSize(QSize(kPhotoSide, kPhotoSide), item.image()));
    }
}

void ReportController::uploadImag(quint64 key, const QImage &image)
{
    // A failure and an unsuccessful reply both reach uploadEnded with an empty url, so either
    // outcome takes the key out of m_uploading.
    AppServer::uploadImage(
        this, image, ServerRequest::Channel::Silent,
        [this, key, image](const ImageUploadReply &reply) { uploadEnded(key, reply.success ? reply.url : QString(), image); },
        [this, key, image] { uploadEnded(key, QString(), image); });
}

void ReportController::uploadEnded(quint64 key, const QString &url, const QImage &image)
{
    // The key is removed before the outcome is checked, so a failed upload also frees its room.
    // The error shows even for an upload that was dropped meanwhile.
    const bool wanted = m_uploading.removeOne(key);
    if (url.isEmpty()) {
        NoticeHUD::showError(QStringLiteral("图片上传失败"));
        return;
    }
    // Dropped to make room for a later pick while it was out.
    if (!wanted)
        return;
    // Photos are appended in the order their uploads finish, not the order they were picked.
    m_uploadImages.append({url, image});
    reloadFootView();
}

void ReportController::showImage()
{
    NavigationController *navigation = navigationController();
    if (!navigation || m_uploadImages.isEmpty())
        return;
    auto *browser = new PhotoBrowser;
    browser->setDisplayDeleteButton(true);
    browser->setDisplayNavArrows(true);
    browser->setEnableGrid(true);
    browser->setStartOnGrid(false);
    browser->setEnableSwipeToDismiss(true);
    browser->setDisplayActionButton(false);
    browser->setAlwaysShowControls(false);
    browser->setZoomPhotosToFill(false);
    browser->setDelegate(this);
    // m_browser is a QPointer, so photoBrowser() reports null once the browser is gone.
    browser->setCurrentPhotoIndex(0);
    m_browser = browser;
    navigation->pushViewController(browser, false);
}

int ReportController::numberOfPhotosInPhotoBrowser(PhotoBrowser *)
{
    // The count is read from the live list, so reloadData after a delete sees the shorter list.
    return int(m_uploadImages.size());
}

std::optional<BrowserPhoto> ReportController::photoBrowserPhotoAtIndex(PhotoBrowser *, int index)
{
    if (index < 0 || index >= m_uploadImages.size())
        return std::nullopt;
    // The browser shows the local scaled image, never the server copy.
    return BrowserPhoto::fromImage(m_uploadImages.at(index).image);
}

void ReportController::photoBrowserDidDeletePhotoAtIndex(PhotoBrowser *browser, int index)
{
    if (index < 0 || index >= m_uploadImages.size())
        return;
    // The stored file stays on the server; it is only left out of the report.
    m_uploadImages.removeAt(index);
    // After the last photo is deleted there is nothing left to show, so the browser is popped.
    if (!m_uploadImages.isEmpty())
        browser->reloadData();
    else if (NavigationController *navigation = browser->navigationController())
        navigation->popViewControllerAnimated(true);
    // The strip is rebuilt in both cases, so the deleted photo's slot becomes an add button.
    reloadFootView();
}

void ReportController::subBtnClick()
{
    // An emptied description shows its prompt again first.
    endEditing();
    if (!m_textView || m_textView->isShowingPlaceholder()) {
        NoticeHUD::showPrompt(QStringLiteral("请输入意见反馈"));
        return;
    }
    // A second tap while a request is out does nothing. Only a failure clears the flag.
    if (m_sending)
        return;
    m_sending = true;
    QStringList paths;
    for (const UploadedPhoto &photo : std::as_const(m_uploadImages))
        paths.append(photo.url);
    QVariantMap parameters{{QStringLiteral("content"), m_textView->text()},
                           {QStringLiteral("memberId"), AppConfig::getUserInfoByKey(QStringLiteral("id"))},
                           {QStringLiteral("flag"), Format::string(QStringLiteral("%d"), m_flag)},
                           {QStringLiteral("mContent"), m_currentPage},
                           {QStringLiteral("imgs"), paths.join(u',')}};
    // The id is sent only if it was set. A default QString is null, but one set to an empty string
    // is still included.
    if (!m_opMemeberId.isNull())
        parameters.insert(QStringLiteral("opMemberId"), m_opMemeberId);
    ServerRequest request;
    request.path = QStringLiteral("shop/opinion/memberOpinion.ajax");
    request.parameters = parameters;
    request.info = ServerRequest::Show::Error;
    AppServer::send(
        this, request,
        [this](const ServerReply &) {
            // Taken: the form stays locked until it closes.
            NoticeHUD::showSuccess(QStringLiteral("提交成功,等待处理!"));
            // The success path never clears m_sending, so the form stays locked until backPage
            // runs 1.5 s later.
            Timer::singleShot(kReturnDelayMs, this, [this] { backPage(); });
        },
        [this] { m_sending = false; });
}

void ReportController::backPage()
{
    endEditing();
    // Whatever stands over the form (the photo browser) closes with it.
    popToScreenBelow(1);
}
