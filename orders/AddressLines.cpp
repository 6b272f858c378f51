/*
 * Lays out three eliding labels in a list cell: the name and the number on the first line, 30
 * high, and the street on the second. Each label is placed at an absolute frame for the width
 * given, and the number is given room before the name.
 */
#include "orders/AddressLines.h"

#include "core/AppConfig.h"
#include "core/FormStyle.h"
#include "orders/MemberAddress.h"
#include "platform/ui/ElidingLabel.h"

#include <QFontMetricsF>
#include <QtMath>

namespace {
constexpr int kMargin = 10;
constexpr int kLineHeight = 30;

ElidingLabel *line(const QString &name, const QString &text, const QString &colour, QWidget *parent)
{
    auto *label = new ElidingLabel(text, parent);
    label->setObjectName(name);
    label->setElideMode(Qt::ElideRight);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    FormStyle::setTextColor(label, AppConfig::colorWithHexString(colour));
    return label;
}
} // namespace

void AddressLines::addTo(QWidget *cell, const QVariantMap &record, int width, int rightInset)
{
    ElidingLabel *name = line(QStringLiteral("receiveName"), MemberAddress::text(record, "receiveName"), QStringLiteral("#454545"), cell);
    ElidingLabel *tel = line(QStringLiteral("receiveTel"), MemberAddress::text(record, "receiveTel"), QStringLiteral("#454545"), cell);
    ElidingLabel *street = line(QStringLiteral("address"), MemberAddress::text(record, "address"), QStringLiteral("#707070"), cell);
    // The number from the middle, or further left when it needs more room, the name keeping a
    // quarter of the line at least.
    const int end = width - rightInset;
    // The number's width in its own font, rounded up, plus 1.
    const int needed = qCeil(QFontMetricsF(tel->font()).horizontalAdvance(tel->text())) + 1;
    // For example, width 375 and inset 40 give end 335. A number 101 wide starts at min(187, 234)
    // = 187. A number 251 wide would start at 84, but the floor of 93 + 20 = 113 wins.
    const int telLeft = qMax(qMin(width / 2, end - needed), width / 4 + 2 * kMargin);
    tel->setGeometry(telLeft, 0, qMax(0, end - telLeft), kLineHeight);
    // The name ends 10 before the number starts.
    name->setGeometry(kMargin, 0, qMax(0, telLeft - 2 * kMargin), kLineHeight);
    // The street spans the whole width less the two margins and ignores the inset.
    street->setGeometry(kMargin, kLineHeight, qMax(0, width - 2 * kMargin), kLineHeight);
}
