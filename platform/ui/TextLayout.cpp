/*
 * Font and text helpers for the UI. They build fonts with fallback families, detect emoji, measure
 * text wrapped at any character, glue letters together with word joiners, and split text into
 * word-wrapped lines. WrapAnywhereLabel paints its text with the same wrap-anywhere rule that the
 * measuring functions use.
 */
#include "platform/ui/TextLayout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

QFont TextLayout::systemFont(int pixels, bool bold)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont TextLayout::withColourEmoji(QFont font)
{
    // The faces the desktop offers do not change while the app runs.
    static const QString han = QRawFont::fromFont(QFont(), QFontDatabase::SimplifiedChinese).familyName();
    // A font with no family list falls back to its single family.
    QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    // Each family is removed before it is prepended, so it appears once. For families {Sans} the
    // result is {Han family, emoji family, Sans}; without a Han face it is {emoji family, Sans}.
    families.removeAll(QStringLiteral("Noto Color Emoji"));
    families.prepend(QStringLiteral("Noto Color Emoji"));
    if (!han.isEmpty()) {
        families.removeAll(han);
        families.prepend(han);
    }
    font.setFamilies(families);
    return font;
}

QFont TextLayout::rowFont()
{
    return withColourEmoji(systemFont(17));
}

bool TextLayout::hasEmoji(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        // Pictographs and faces, the older symbols faces are drawn from, and the emoji form.
        if ((c >= 0x1f000 && c <= 0x1faff) || (c >= 0x2600 && c <= 0x27bf) || c == 0xfe0f)
            return true;
    }
    return false;
}

int TextLayout::wrappedHeight(const QString &text, const QFont &font, int width)
{
    // TextWrapAnywhere lets lines break inside words. The 1 << 20 height only bounds the
    // rectangle; the height returned is what the wrapped text takes.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere, text).height();
}

QSize TextLayout::wrappedSize(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere, text).size();
}

QString TextLayout::keptWhole(std::initializer_list<QStringView> words)
{
    QString text;
    for (QStringView word : words) {
        // A word joiner goes between the letters of each word but not between words: {"ab", "cd"}
        // gives a, joiner, b, c, joiner, d.
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (i > 0)
                text += kWordJoiner;
            text += word.at(i);
        }
    }
    return text;
}

QStringList TextLayout::wordWrappedLines(const QString &text, const QFont &font, int width)
{
    QString laidOut = text;
    // A line separator breaks the line inside one paragraph and is the same length as the newline,
    // so each line's textStart and textLength still index into the original text.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width lays out this line, which fixes its start and length before they are
        // read.
        line.setLineWidth(width);
        // The slice comes from the original text, with newlines and word joiners taken out of the
        // returned line.
        lines.append(text.mid(line.textStart(), line.textLength()).remove(u'\n').remove(kWordJoiner));
    }
    layout.endLayout();
    return lines;
}

WrapAnywhereLabel::WrapAnywhereLabel(QWidget *parent)
    : PlainLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

WrapAnywhereLabel::WrapAnywhereLabel(const QString &text, QWidget *parent)
    : WrapAnywhereLabel(parent)
{
    setText(text);
}

void WrapAnywhereLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // Painting uses TextWrapAnywhere with the label's alignment, the same wrap that wrappedHeight
    // and wrappedSize measure.
    painter.drawText(rect(), int(alignment()) | Qt::TextWrapAnywhere, text());
}
