#include "chat/DXChatBarMoreView.h"

#include "core/AppConfig.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>

namespace {
constexpr int kMoreButtonSize = 50;
}

DXChatBarMoreView::DXChatBarMoreView(const QRect &frame, int type, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setupSubviewsForType(type);
}

ControlButton *DXChatBarMoreView::addButton(int x, int y, const QString &image, const QString &caption, int captionX,
                                            int captionY, int captionWidth, const QColor &captionColor,
                                            std::function<void(DXChatBarMoreViewDelegate *)> action)
{
    auto *button = new ControlButton(this);
    button->setGeometry(x, y, kMoreButtonSize, kMoreButtonSize);
    button->setImage(ImageLibrary::named(image));
    button->setImage(ImageLibrary::named(image + QStringLiteral("Selected")), ControlButton::State::Highlighted);
    connect(button, &ControlButton::touchUpInside, this, [this, action = std::move(action)] {
        if (m_delegateLifetime && m_delegate)
            action(m_delegate);
    });

    auto *label = new PlainLabel(caption, this);
    label->setGeometry(captionX, captionY, captionWidth, 20);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, captionColor);
    label->setPalette(palette);
    return button;
}

void DXChatBarMoreView::setupSubviewsForType(int type)
{
    // The background stays clear: the bar's panel colour shows through.
    const double spacing = (width() - 200) / 5.0;
    const auto x = [spacing](int column) { return int(spacing * (column + 1) + kMoreButtonSize * column); };
    const QColor text = AppConfig::colorWithHexString(QStringLiteral("#454545"));
    QColor dim(Qt::black);
    dim.setAlphaF(0.6f);

    using D = DXChatBarMoreViewDelegate;
    m_takePic = addButton(x(0), 10, QStringLiteral("chatBar_colorMore_camera"), QStringLiteral("拍照"), x(0), 60,
                          kMoreButtonSize, dim, [this](D *d) { d->moreViewTakePicAction(this); });
    m_photo = addButton(x(1), 10, QStringLiteral("chatBar_colorMore_photo"), QStringLiteral("图片"), x(1), 60,
                        kMoreButtonSize, text, [this](D *d) { d->moreViewPhotoAction(this); });
    m_location = addButton(x(2), 10, QStringLiteral("chatBar_colorMore_location"), QStringLiteral("位置"), x(2), 60,
                           kMoreButtonSize, text, [this](D *d) { d->moreViewLocationAction(this); });
    m_video = addButton(x(3), 10, QStringLiteral("chatBar_colorMore_camera"), QStringLiteral("视频"), x(3), 60,
                        kMoreButtonSize, text, [this](D *d) { d->moreViewVideoAction(this); });

    if (type == SingleChat) {
        m_audioCall = addButton(x(0), 80, QStringLiteral("chatBar_colorMore_audioCall"), QStringLiteral("语音通话"),
                                x(0) - 10, 130, 70, text, [this](D *d) { d->moreViewAudioCallAction(this); });
        m_videoCall = addButton(x(1), 80, QStringLiteral("chatBar_colorMore_videoCall"), QStringLiteral("视频通话"),
                                x(1) - 10, 130, 70, text, [this](D *d) { d->moreViewVideoCallAction(this); });
        resize(width(), 155);
    } else if (type == GroupChat) {
        resize(width(), 85);
    }
}
