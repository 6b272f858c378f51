/*
 * Fixes the label to plain text before any text is set, in both constructors.
 */
#include "platform/ui/PlainLabel.h"

PlainLabel::PlainLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : PlainLabel(parent, flags)
{
    setText(text);
}
