/*
 * Builds the more panel's captioned buttons and lays them out in a grid of four columns. The
 * constructor sets the frame, then setupSubviewsForType adds four first-row items and, for a
 * single chat, two second-row items, and fixes the height by type. addButton records each button
 * with its caption and grid cell in m_items. layoutSubviews places everything from that list, both
 * at construction and on every resize. A tap reaches the delegate only while the object given to
 * setDelegate still exists, which a QPointer tracks beside the raw delegate pointer.
 */
#include "chat/DXChatBarMoreView.h"

#include "core/AppConfig.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>

namespace {
// Side of each square button; first-row captions share this width so they sit exactly under their
// buttons.
constexpr int kMoreButtonSize = 50;
}

DXChatBarMoreView::DXChatBarMoreView(const QRect &frame, int type, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setupSubviewsForType(type);
}

ControlButton *DXChatBarMoreView::addButton(int row, int column, const QString &image, const QString &caption,
                                            const QColor &captionColor,
                                            std::function<void(DXChatBarMoreViewDelegate *)> action)
{
    auto *button = new ControlButton(this);
    button->setImage(ImageLibrary::named(image));
    // The highlighted image is the base name with "Selected" appended, so chatBar_colorMore_photo
    // pairs with chatBar_colorMore_photoSelected.
    button->setImage(ImageLibrary::named(image + QStringLiteral("Selected")), ControlButton::State::Highlighted);
    connect(button, &ControlButton::touchUpInside, this, [this, action = std::move(action)] {
        // The QPointer turns null once the delegate object is destroyed, so a later tap does
        // nothing instead of calling through the raw pointer.
        if (m_delegateLifetime && m_delegate)
            action(m_delegate);
    });

    auto *label = new PlainLabel(caption, this);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, captionColor);
    label->setPalette(palette);
    // Only recorded here; nothing is positioned until layoutSubviews reads the list.
    m_items.append({button, label, row, column});
    return button;
}

void DXChatBarMoreView::setupSubviewsForType(int type)
{
    // The background stays clear: the bar's panel colour shows through.
    const QColor text = AppConfig::colorWithHexString(QStringLiteral("#454545"));
    QColor dim(Qt::black);
    dim.setAlphaF(0.6f);

    using D = DXChatBarMoreViewDelegate;
    m_takePic = addButton(0, 0, QStringLiteral("chatBar_colorMore_camera"), QStringLiteral("拍照"), dim,
                          [this](D *d) { d->moreViewTakePicAction(this); });
    m_photo = addButton(0, 1, QStringLiteral("chatBar_colorMore_photo"), QStringLiteral("图片"), text,
                        [this](D *d) { d->moreViewPhotoAction(this); });
    m_location = addButton(0, 2, QStringLiteral("chatBar_colorMore_location"), QStringLiteral("位置"), text,
                           [this](D *d) { d->moreViewLocationAction(this); });
    m_video = addButton(0, 3, QStringLiteral("chatBar_colorMore_camera"), QStringLiteral("视频"), text,
                        [this](D *d) { d->moreViewVideoAction(this); });

    if (type == SingleChat) {
        m_audioCall = addButton(1, 0, QStringLiteral("chatBar_colorMore_audioCall"), QStringLiteral("语音通话"), text,
                                [this](D *d) { d->moreViewAudioCallAction(this); });
        m_videoCall = addButton(1, 1, QStringLiteral("chatBar_colorMore_videoCall"), QStringLiteral("视频通话"), text,
                                [this](D *d) { d->moreViewVideoCallAction(this); });
        // Two rows: second-row captions reach 130 + 20 = 150, leaving a small bottom margin.
        resize(width(), 155);
    } else if (type == GroupChat) {
        resize(width(), 85);
    }
    // Needed because a height change from resize may not arrive before the first show, and the
    // buttons start with no geometry.
    layoutSubviews();
}

// Four columns spread over the width the panel has now: it is made before its screen has a size.
void DXChatBarMoreView::layoutSubviews()
{
    // Five equal gaps around four buttons, e.g. width 320 gives (320 - 200) / 5 = 24, so columns 0
    // to 3 start at x = 24, 98, 172 and 246.
    const double spacing = (width() - 4 * kMoreButtonSize) / 5.0;
    for (const Item &item : std::as_const(m_items)) {
        const int x = int(spacing * (item.column + 1) + kMoreButtonSize * item.column);
        const int y = item.row == 0 ? 10 : 80;
        item.button->setGeometry(x, y, kMoreButtonSize, kMoreButtonSize);
        // The second row's captions are longer: wider, centred under their buttons.
        if (item.row == 0)
            item.caption->setGeometry(x, 60, kMoreButtonSize, 20);
        else
            item.caption->setGeometry(x - 10, 130, kMoreButtonSize + 20, 20);
    }
}

// Every size change re-derives all positions from m_items.
void DXChatBarMoreView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}
