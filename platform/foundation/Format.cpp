/*
 * Printf-style format strings are expanded in one pass over the text. Each '%' is parsed into
 * flags, width, precision and skipped length modifiers; its conversion then takes the next
 * argument in order, and the result is padded to the width. describe renders a single value for
 * "%@". Arguments that run out read as an invalid QVariant, so they print as 0, an empty text or
 * "(null)", depending on the conversion.
 */
#include "platform/foundation/Format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {
QString numberText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits, with the exponent's plus sign dropped (1e20 -> "1e20"
        // rather than "1e+20").
        return QString::number(value.toDouble(), 'g', 17).replace(QStringLiteral("e+"), QStringLiteral("e"));
    default:
        return value.toString();
    }
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Pads only when the text is shorter than width. Left-justified text gets spaces on the right
// whatever the fill. Zero fill goes after a leading sign, so "-5" at width 4 becomes "-005".
// Otherwise the fill goes in front.
QString padded(QString text, int width, bool left, QChar fill)
{
    if (width > text.size()) {
        const QString pad(width - text.size(), fill);
        if (left)
            text.append(QString(width - text.size(), QLatin1Char(' ')));
        else if (fill == QLatin1Char('0') && (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))))
            text.insert(1, pad);
        else
            text.prepend(pad);
    }
    return text;
}
} // namespace

QString Format::describe(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Whole numbers below 1e15 in magnitude print as integers (200.0 -> "200"); others get 15
        // significant digits (0.1 -> "0.1").
        if (number == double(qint64(number)) && qAbs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    if (isNumber(value))
        return numberText(value);
    if (value.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    return value.toString();
}

QString Format::string(const QString &format, const QVariantList &args)
{
    QString out;
    int next = 0;
    const auto take = [&]() { return next < args.size() ? args.at(next++) : QVariant(); };

    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A '%' as the very last character is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        int j = i + 1;
        bool left = false;
        bool plus = false;
        QChar fill = QLatin1Char(' ');
        // ' ' and '#' are accepted and ignored; the first other character ends the flags.
        for (; j < format.size(); ++j) {
            const QChar f = format.at(j);
            if (f == QLatin1Char('-'))
                left = true;
            else if (f == QLatin1Char('+'))
                plus = true;
            else if (f == QLatin1Char('0'))
                fill = QLatin1Char('0');
            else if (f != QLatin1Char(' ') && f != QLatin1Char('#'))
                break;
        }
        int width = 0;
        for (; j < format.size() && format.at(j).isDigit(); ++j)
            width = width * 10 + format.at(j).digitValue();
        int precision = -1;
        if (j < format.size() && format.at(j) == QLatin1Char('.')) {
            precision = 0;
            for (++j; j < format.size() && format.at(j).isDigit(); ++j)
                precision = precision * 10 + format.at(j).digitValue();
        }
        // Length modifiers such as "ll" or "z" change nothing, because each conversion converts
        // the QVariant itself.
        while (j < format.size() && QStringLiteral("hlqzjL").contains(format.at(j)))
            ++j;
        // A spec cut off before its conversion (a trailing "%5") is copied literally, and
        // expansion stops there.
        if (j >= format.size()) {
            out.append(format.mid(i));
            break;
        }
        const QChar conv = format.at(j);
        QString piece;
        switch (conv.toLatin1()) {
        case '%':
            piece = QStringLiteral("%");
            break;
        case '@':
            piece = describe(take());
            break;
        case 'd':
        case 'i':
            piece = QString::number(take().toLongLong());
            // Worked example: "%+05d" with 42 gives "+42", then padded inserts the zeros after the
            // sign to make "+0042".
            if (plus && !piece.startsWith(QLatin1Char('-')))
                piece.prepend(QLatin1Char('+'));
            break;
        case 'u':
            piece = QString::number(take().toULongLong());
            break;
        case 'x':
            piece = QString::number(take().toULongLong(), 16);
            break;
        case 'X':
            piece = QString::number(take().toULongLong(), 16).toUpper();
            break;
        case 'f':
        case 'F':
            piece = QString::number(take().toDouble(), 'f', precision < 0 ? 6 : precision);
            if (plus && !piece.startsWith(QLatin1Char('-')))
                piece.prepend(QLatin1Char('+'));
            break;
        case 'g':
            // A precision of 0 is taken as 1, as in C's %g.
            piece = QString::number(take().toDouble(), 'g', precision < 0 ? 6 : qMax(precision, 1));
            break;
        case 's':
            piece = take().toString();
            if (precision >= 0)
                piece.truncate(precision);
            break;
        case 'c':
            // The argument is taken as one UTF-16 code unit.
            piece = QString(QChar(char16_t(take().toUInt())));
            break;
        default:
            // An unknown conversion is copied as written, spec included, and is still padded to
            // the width.
            piece = format.mid(i, j - i + 1);
            break;
        }
        // Only "%%" skips padding; "%-4d|" with 7 gives "7   |".
        out.append(conv == QLatin1Char('%') ? piece : padded(piece, width, left, fill));
        // Leaves i on the conversion character, so the loop's ++i resumes right after it.
        i = j;
    }
    return out;
}
