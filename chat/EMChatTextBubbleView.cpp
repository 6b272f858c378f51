/*
 * Shows a text message as a wrapped paragraph and turns taps on its links or robot-menu lines into
 * router events. setModel picks the tappable ranges and hands them to showText, which loads font,
 * text and formats into one QTextLayout and lays it out; paintEvent draws that layout over the
 * bubble. The static measuring routines use the same font choice and the 200-point width, so
 * sizeThatFits and the row height match what is drawn. A press is mapped to a character through
 * the laid-out lines, and the first range holding it posts its event.
 */
#include "chat/EMChatTextBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "core/RobotManager.h"
#include "platform/ui/TextLayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace {
constexpr int kMaxTextWidth = 200;
constexpr int kMinHeight = 40;
const QColor kTextColor(Qt::black);
const QColor kLinkColor(0x00, 0x7a, 0xff);
} // namespace

EMChatTextBubbleView::EMChatTextBubbleView(QWidget *parent)
    : EMChatBaseBubbleView(parent)
{
    QTextOption option;
    // WrapAnywhere lets a long word or URL with no spaces break mid-word instead of running past
    // the width.
    option.setWrapMode(QTextOption::WrapAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
}

QFont EMChatTextBubbleView::textLabelFont(const QString &text)
{
    const QFont plain = TextLayout::systemFont(14);
    // Both the measuring and the drawing paths call this, so a text holding an emoji is measured
    // in the same colour-emoji font it is drawn in.
    return TextLayout::hasEmoji(text) ? TextLayout::withColourEmoji(plain) : plain;
}

QSize EMChatTextBubbleView::measuredTextSize(const QString &text)
{
    return TextLayout::wrappedSize(text, textLabelFont(text), kMaxTextWidth);
}

QList<EMChatTextBubbleView::TappableRange> EMChatTextBubbleView::linkMatches(const QString &text)
{
    // What a URL may hold; anything else (spaces, CJK text around it) ends it.
    static const QRegularExpression link(QStringLiteral(R"((?:https?://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<TappableRange> ranges;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString found = match.captured();
        // Sentence punctuation after a link is not part of it.
        while (!found.isEmpty() && QStringLiteral(".,;:!?'\")]").contains(found.back()))
            found.chop(1);
        const bool schemeOnly = found.compare(QStringLiteral("www."), Qt::CaseInsensitive) == 0
            || found.endsWith(QStringLiteral("://"));
        if (found.isEmpty() || schemeOnly)
            continue;
        const QUrl url(found.startsWith(QStringLiteral("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + found : found,
                       QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        ranges.append(TappableRange{int(match.capturedStart()), int(found.size()), url, {}});
    }
    return ranges;
}

void EMChatTextBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatBaseBubbleView::setModel(model);
    if (!model || !RobotManager::isRobotMenuMessage(model->message())) {
        showText(model ? linkMatches(model->content) : QList<TappableRange>());
        return;
    }
    // A robot's menu, in whichever chat it shows: the title, then each line where it stands,
    // tappable (the same words inside the title are not it).
    model->content = RobotManager::getRobotMenuMessageContent(model->message());
    const QVariantMap choice =
        model->message().ext.value(QStringLiteral("msgtype")).toMap().value(QStringLiteral("choice")).toMap();
    QList<TappableRange> ranges;
    int from = int(choice.value(QStringLiteral("title")).toString().size()) + 1;
    for (const QVariant &entry : choice.value(QStringLiteral("list")).toList()) {
        const QString line = entry.toString();
        // Searching from past the previous line keeps a repeated line on its own occurrence; an
        // empty line is never searched.
        const int at = line.isEmpty() ? -1 : int(model->content.indexOf(line, from));
        if (at >= 0)
            ranges.append(TappableRange{at, int(line.size()), {}, line});
        // A line that is not found still moves the start on by its length plus one. Example: title
        // "Pick" and content "Pick\nA\nB" give a start of 5; "A" is found at 5 (range 5, 1), the
        // start becomes 7, and "B" is found at 7 (range 7, 1).
        from = (at >= 0 ? at : from) + int(line.size()) + 1;
    }
    showText(ranges);
}

void EMChatTextBubbleView::showText(const QList<TappableRange> &ranges)
{
    m_ranges = ranges;
    const QString text = model() ? model()->content : QString();
    m_layout.setFont(textLabelFont(text));
    // The layout breaks lines only at a line separator (a line feed it draws as nothing), as
    // the measuring routine breaks them at line feeds; one for the other keeps every index.
    m_layout.setText(QString(text).replace(u'\n', QChar::LineSeparator));
    QList<QTextLayout::FormatRange> formats;
    for (const TappableRange &range : m_ranges) {
        QTextLayout::FormatRange format;
        format.start = range.location;
        format.length = range.length;
        format.format.setForeground(kLinkColor);
        format.format.setFontUnderline(true);
        formats.append(format);
    }
    m_layout.setFormats(formats);
    layoutText();
    update();
}

// The requested size is ignored. The width adds both insets, the arrow and 3 more points; the
// height adds both insets and never drops below 40.
QSize EMChatTextBubbleView::sizeThatFits(const QSize &) const
{
    const QSize text = measuredTextSize(model() ? model()->content : QString());
    return QSize(text.width() + 2 * kContentInset + kArrowWidth + 3, qMax(text.height() + 2 * kContentInset, kMinHeight));
}

double EMChatTextBubbleView::heightForBubbleWithObject(const MessageModel &model)
{
    // The menu text is derived from the message here because the model is const and its content
    // may not have been replaced yet, so the row is measured on the text setModel will draw.
    const QString text = RobotManager::isRobotMenuMessage(model.message())
        ? RobotManager::getRobotMenuMessageContent(model.message())
        : model.content;
    return measuredTextSize(text).height() + 2 * kContentInset;
}

void EMChatTextBubbleView::layoutSubviews()
{
    layoutText();
}

void EMChatTextBubbleView::layoutText()
{
    // Lines placed as the measuring routine places them, so the text fills what was measured.
    const QFontMetricsF metrics(m_layout.font());
    const qreal leading = qMax<qreal>(0, metrics.leading());
    const qreal width = contentFrame().width();
    qreal y = 0;
    m_layout.beginLayout();
    // Each line takes the whole frame width and sits one leading below the previous line's bottom,
    // the first line included. Example: with leading 2 and line height 17, lines start at y 2, 21
    // and 40.
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
}

void EMChatTextBubbleView::paintEvent(QPaintEvent *event)
{
    EMChatBaseBubbleView::paintEvent(event);
    QPainter painter(this);
    painter.setPen(kTextColor);
    m_layout.draw(&painter, contentFrame().topLeft());
}

int EMChatTextBubbleView::characterIndexAtPoint(const QPoint &point) const
{
    const QRect frame = contentFrame();
    if (!rect().contains(point) || !frame.contains(point))
        return -1;
    const QPointF local = point - frame.topLeft();
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // Above this line's top (between two lines, or past the end of the line above): none.
        if (local.y() < std::floor(line.y()))
            return -1;
        // Only the drawn text width counts, so a tap to the right of a short line's end gives -1.
        const bool withinWidth = local.x() >= line.x() && local.x() <= line.x() + line.naturalTextWidth();
        const bool notBelow = local.y() <= std::ceil(line.y() + line.height());
        if (withinWidth && notBelow)
            return line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    }
    return -1;
}

QRect EMChatTextBubbleView::characterRect(int index) const
{
    const QString text = m_layout.text();
    if (index < 0 || index >= text.size())
        return {};
    const QTextLine line = m_layout.lineForTextPosition(index);
    if (!line.isValid())
        return {};
    const qreal x1 = line.cursorToX(index);
    const qreal x2 = line.cursorToX(index + 1);
    // The width is the distance between the character's two edges, in either direction, and at
    // least 1, so a zero-width character still gets a rect.
    const QRectF local(qMin(x1, x2), line.y(), qMax<qreal>(1, std::abs(x2 - x1)), line.height());
    return local.translated(contentFrame().topLeft()).toAlignedRect();
}

QTextCharFormat EMChatTextBubbleView::formatAt(int index) const
{
    QTextCharFormat format;
    format.setForeground(kTextColor);
    for (const QTextLayout::FormatRange &range : m_layout.formats()) {
        if (index >= range.start && index < range.start + range.length)
            format = range.format;
    }
    return format;
}

void EMChatTextBubbleView::bubbleViewPressed(const QPoint &point)
{
    const int index = characterIndexAtPoint(point);
    if (index < 0)
        return;
    for (const TappableRange &range : m_ranges) {
        if (!range.holds(index))
            continue;
        // Menu ranges carry a default QUrl, which is invalid, so they post the menu event with
        // their text.
        if (range.url.isValid())
            routeEvent(kRouterEventTextURLTapEventName, {{QStringLiteral("url"), range.url}});
        else
            routeEvent(kRouterEventMenuTapEventName, {{QStringLiteral("text"), range.text}});
        return;
    }
}
