/*
 * A push button for a map callout, drawn as a background image with a car icon above the word
 * "导航". The two labels are children that ignore the mouse, so every press lands on the button.
 * paintEvent swaps the background while the button is down, and resizeEvent recentres both labels.
 */
#include "home/NaviButton.h"

#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QPainter>

NaviButton::NaviButton(QWidget *parent)
    : QPushButton(parent)
    , m_carImageView(new PlainLabel(this))
    , m_naviLabel(new PlainLabel(QStringLiteral("导航"), this))
{
    setObjectName(QStringLiteral("naviButton"));
    m_carImageView->setPixmap(ImageLibrary::named(QStringLiteral("navi")));
    m_carImageView->adjustSize();
    QFont font = m_naviLabel->font();
    font.setPixelSize(9);
    m_naviLabel->setFont(font);
    m_naviLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_naviLabel->adjustSize();
    // Clicks pass through the labels to the button, so pressing on them still darkens it and emits
    // clicked.
    for (QLabel *part : {m_carImageView.data(), m_naviLabel.data()})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QLabel *NaviButton::carImageView() const
{
    return m_carImageView;
}

QLabel *NaviButton::naviLabel() const
{
    return m_naviLabel;
}

void NaviButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QString background = isDown() ? QStringLiteral("naviBackgroundHighlighted") : QStringLiteral("naviBackgroundNormal");
    // The pixmap is stretched over the whole button; nothing else is painted, so the button draws
    // no text of its own.
    painter.drawPixmap(rect(), ImageLibrary::named(background));
}

void NaviButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The car just above the middle, the word just below it.
    const int middleX = width() / 2;
    const int middleY = height() / 2;
    // For example, at 44 × 74 with a 20-pixel-high car, the middle is at y 37 and the car's top is
    // at 37 − 12 − 10 = 15.
    m_carImageView->move(middleX - m_carImageView->width() / 2, middleY - qRound(0.6 * m_carImageView->height()) - m_carImageView->height() / 2);
    m_naviLabel->move(middleX - m_naviLabel->width() / 2, middleY + qRound(0.6 * m_naviLabel->height()) - m_naviLabel->height() / 2);
}
