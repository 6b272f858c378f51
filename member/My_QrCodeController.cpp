/*
 * Builds the QR card page, a panel with the avatar, the name and a 220-pixel QR code of the stored
 * login name. The name label takes m_name when viewDidLoad runs, and the avatar is fetched only if
 * m_headUrl is set by then, so setName and setHeadUrl must come before the view loads. The avatar
 * arrives later through a callback; rounded turns it into a 70-pixel circle.
 */
#include "member/My_QrCodeController.h"

#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "platform/qrcode/QRCodeGenerator.h"
#include "platform/ui/PlainLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kAvatarSide = 70;
constexpr int kCodeSide = 220;

// The avatar with corners rounded to a circle.
QPixmap rounded(const QImage &image)
{
    QPixmap result(kAvatarSide, kAvatarSide);
    // The pixmap starts transparent so the corners outside the clip stay see-through.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // A corner radius of 35, half of the 70-pixel side, makes the rounded rectangle a full circle.
    clip.addRoundedRect(QRectF(0, 0, kAvatarSide, kAvatarSide), 35, 35);
    painter.setClipPath(clip);
    painter.drawImage(QRect(0, 0, kAvatarSide, kAvatarSide),
                      AppConfig::imageByScalingAndCroppingForSize(QSize(kAvatarSide, kAvatarSide), image));
    return result;
}
} // namespace

void My_QrCodeController::viewDidLoad()
{
    setTitle(QStringLiteral("二维码名片"));
    FormStyle::setUpScreen(this, QStringLiteral("#ececec"), [this] { backPage(); });

    QWidget *card = FormStyle::makePanel(view());
    m_headImg = new PlainLabel(card);
    m_headImg->setObjectName(QStringLiteral("headImg"));
    m_headImg->setFixedSize(kAvatarSide, kAvatarSide);
    // The name label takes m_name as it is now; a later setName does not update it.
    m_headName = new PlainLabel(m_name, card);
    m_headName->setObjectName(QStringLiteral("headName"));
    m_headName->setStyleSheet(QStringLiteral("color: #454545; font-size: 17px;"));
    m_qrCodeImage = new PlainLabel(card);
    m_qrCodeImage->setObjectName(QStringLiteral("qrCodeImage"));
    m_qrCodeImage->setFixedSize(kCodeSide, kCodeSide);

    auto *top = new QHBoxLayout;
    top->setSpacing(15);
    top->addWidget(m_headImg);
    top->addWidget(m_headName, 1);
    auto *inCard = new QVBoxLayout(card);
    inCard->setContentsMargins(20, 20, 20, 30);
    inCard->setSpacing(20);
    inCard->addLayout(top);
    inCard->addWidget(m_qrCodeImage, 0, Qt::AlignHCenter);
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(20, 30, 20, 0);
    column->addWidget(card);
    column->addStretch();

    if (!m_headUrl.isEmpty()) {
        // From the image cache when it holds the picture, else downloaded (and kept) off the
        // UI thread; no picture leaves the view as it is.
        AppConfig::getImageByURLAndExsit(m_headUrl, this, [this](const QImage &image) {
            // A null image, or an avatar label already destroyed when the fetch answers, leaves
            // the view unchanged; QPointer turns null with the label.
            if (!image.isNull() && m_headImg)
                m_headImg->setPixmap(rounded(image));
        });
    }
    // Exactly the login name, as the scanner expects it.
    const QString loginName = AppConfig::getUserInfoByKey(QStringLiteral("loginName")).toString();
    // The code is drawn at the label's fixed 220 by 220 size, set above, so the image fills the
    // label exactly.
    m_qrCodeImage->setPixmap(QPixmap::fromImage(QRCodeGenerator::imageForText(loginName, m_qrCodeImage->size())));
}

void My_QrCodeController::backPage()
{
    popToScreenBelow(1);
}
