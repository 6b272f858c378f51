/*
 * A white table cell with a black title on the left, a grey right-aligned detail text and a
 * one-pixel rule along the bottom. It can hold a chevron or an accessory widget at the right edge.
 * resizeEvent does all the layout, and the two setters call it directly to re-lay out at once.
 */
#include "contacts/TitleDetailCell.h"

#include "core/AppColours.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QLabel>

TitleDetailCell::TitleDetailCell(const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
    , m_textLabel(new PlainLabel(title, this))
    , m_detailTextLabel(new PlainLabel(detail, this))
    , m_line(new QWidget(this))
{
    setObjectName(QStringLiteral("TitleDetailCell"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TitleDetailCell { background: white; }"));
    m_textLabel->setFont(TextLayout::systemFont(17));
    m_textLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_detailTextLabel->setFont(TextLayout::systemFont(17));
    m_detailTextLabel->setStyleSheet(QStringLiteral("color: rgb(142, 142, 147); background: transparent;"));
    m_detailTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_line->setStyleSheet(QStringLiteral("background: rgba(200, 199, 204, 0.8);"));
}

void TitleDetailCell::setShowsDisclosure(bool shows)
{
    // The chevron is made on first request only. Turning it off later hides it but keeps it.
    if (shows && !m_disclosure) {
        m_disclosure = new PlainLabel(QStringLiteral("›"), this);
        m_disclosure->setFont(TextLayout::systemFont(22));
        m_disclosure->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColours::chevron().name()));
        m_disclosure->setAlignment(Qt::AlignCenter);
    }
    if (m_disclosure)
        m_disclosure->setVisible(shows);
    // The event argument is never read, so a null pointer is enough to re-lay out.
    resizeEvent(nullptr);
}

void TitleDetailCell::setAccessory(QWidget *accessory)
{
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(this);
        accessory->raise();
        accessory->show();
    }
    resizeEvent(nullptr);
}

void TitleDetailCell::resizeEvent(QResizeEvent *)
{
    int right = width() - 15;
    if (m_accessory) {
        // The accessory takes the larger of its size hint and its current size. It sits 10 from
        // the right edge, centred vertically, and an accessory is placed instead of the chevron.
        const QSize size = m_accessory->sizeHint().expandedTo(m_accessory->size());
        m_accessory->setGeometry(width() - 10 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right = m_accessory->x() - 10;
    } else if (m_disclosure && m_disclosure->isVisibleTo(this)) {
        m_disclosure->setGeometry(width() - 30, 0, 20, height());
        right = width() - 34;
    }
    // The title gets its natural width, capped at the space left. For a width of 320 with the
    // chevron, right is 286, so a 100-wide title spans x 15 to 115. The detail then starts at 125
    // and is 161 wide.
    const int titleWidth = qMin(m_textLabel->sizeHint().width(), qMax(0, right - 15));
    m_textLabel->setGeometry(15, 0, titleWidth, height());
    const int detailLeft = 15 + titleWidth + 10;
    m_detailTextLabel->setGeometry(detailLeft, 0, qMax(0, right - detailLeft), height());
    m_line->setGeometry(15, height() - 1, width() - 15, 1);
}
