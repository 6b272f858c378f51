/*
 * Sets up the row's own label to show the time centred, in a 14-point system font, grey through
 * its palette's WindowText role.
 */
#include "chat/EMChatTimeCell.h"

#include "platform/ui/TextLayout.h"

#include <QLabel>

EMChatTimeCell::EMChatTimeCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
    QLabel *label = textLabel();
    label->setAlignment(Qt::AlignCenter);
    label->setFont(TextLayout::systemFont(14));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(palette);
}
