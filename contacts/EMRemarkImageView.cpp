/*
 * Builds an avatar tile from a picture label that scales its pixmap and a name label placed inside
 * it, so the name strip lies over the picture's lower part. setRemark fills both labels from a
 * user name and asks the profile manager for that name, and resizeEvent lays both out from the
 * tile's size.
 */
#include "contacts/EMRemarkImageView.h"

#include "core/DimmingView.h"
#include "core/HeadImage.h"
#include "core/UserProfileManager.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/TextLayout.h"

#include <QLabel>

EMRemarkImageView::EMRemarkImageView(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new PlainLabel(this))
    , m_remarkLabel(new ElidingLabel(m_imageView))
{
    setObjectName(QStringLiteral("EMRemarkImageView"));
    m_imageView->setScaledContents(true);
    m_remarkLabel->setAlignment(Qt::AlignCenter);
    m_remarkLabel->setWordWrap(true);
    m_remarkLabel->setFont(TextLayout::systemFont(10));
    m_remarkLabel->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 0.55);"));
    resize(50, 50);
}

void EMRemarkImageView::setImage(const QPixmap &image)
{
    m_image = image;
    m_imageView->setPixmap(image);
}

void EMRemarkImageView::setRemark(const QString &remark)
{
    m_remark = remark;
    HeadImage::setTextWithUsername(m_remarkLabel, remark);
    HeadImage::imageWithUsername(m_imageView, remark);
    UserProfileManager::sharedInstance()->askName(remark);
}

void EMRemarkImageView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    // The picture is inset by h/12 on the left and h/6 at the top, and shrinks by h/6 each way: a
    // 50×50 tile gives a 42×42 picture at (4, 8).
    m_imageView->setGeometry(h / 12, h / 6, w - h / 6, h - h / 6);
    // The rounded mask follows the avatar's size; one made earlier would crop it.
    DimmingView::roundCorners(m_imageView, 5);
    // The strip is the picture's bottom third: for a 42-high picture it is 14 high, starting at y
    // = 28.
    const int strip = m_imageView->height() / 3;
    m_remarkLabel->setGeometry(0, m_imageView->height() - strip, m_imageView->width(), strip);
}
