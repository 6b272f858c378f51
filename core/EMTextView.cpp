#include "core/EMTextView.h"

#include "core/AppColours.h"
#include "platform/ui/TouchScrolling.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>

EMTextView::EMTextView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_placeholderColor(AppColours::secondaryText())
    , m_contentColor(Qt::black)
{
    setFocusPolicy(Qt::ClickFocus);
    setDisplayedColor(m_contentColor);
    // Longer text scrolls under a finger's drag, with the app's thin indicator.
    TouchScrolling::enable(this);
}

void EMTextView::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    if (!hasFocus())
        endEditing();
}

void EMTextView::setPlaceholderColor(const QColor &color)
{
    // A placeholder on show is recoloured with it: left in the old colour it would read as
    // text the member typed.
    const bool showing = isShowingPlaceholder();
    m_placeholderColor = color;
    if (showing)
        setDisplayedColor(color);
}

void EMTextView::setTextColor(const QColor &color)
{
    m_contentColor = color;
    setDisplayedColor(color);
}

QColor EMTextView::displayedColor() const
{
    return palette().color(QPalette::Text);
}

void EMTextView::setText(const QString &text)
{
    if (text.isEmpty())
        return;
    setDisplayedColor(m_contentColor);
    setPlainText(text);
}

QString EMTextView::text() const
{
    return isShowingPlaceholder() ? QString() : toPlainText();
}

bool EMTextView::isShowingPlaceholder() const
{
    return toPlainText() == m_placeholder && displayedColor() == m_placeholderColor;
}

void EMTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // A style sheet (the view's or its page's) polishing the view puts back the palette it
    // first saw: the hint would turn black and read as the member's text.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        && palette().color(QPalette::Text) != m_displayedColor)
        setDisplayedColor(m_displayedColor);
}

void EMTextView::mousePressEvent(QMouseEvent *event)
{
    // Focus that came without an edit (the window activated) leaves the hint on: a tap starts one.
    if (hasFocus())
        beginEditing();
    QPlainTextEdit::mousePressEvent(event);
}

void EMTextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // The window coming back or a popup closing does not start an edit.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        beginEditing();
}

void EMTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        endEditing();
}

void EMTextView::beginEditing()
{
    if (!isShowingPlaceholder())
        return;
    setDisplayedColor(m_contentColor);
    clear();
}

void EMTextView::endEditing()
{
    // Focus that came and went without an edit (the window activated) leaves the hint a hint.
    if (isShowingPlaceholder())
        return;
    if (!toPlainText().isEmpty()) {
        setDisplayedColor(m_contentColor);
        return;
    }
    setDisplayedColor(m_placeholderColor);
    setPlainText(m_placeholder);
}

void EMTextView::setDisplayedColor(const QColor &color)
{
    m_displayedColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}
