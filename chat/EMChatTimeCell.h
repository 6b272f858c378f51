#pragma once

#include "platform/ui/TableViewCell.h"

// The time row between messages: its text centred, grey, 14 points.
class EMChatTimeCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit EMChatTimeCell(const QString &reuseIdentifier = QStringLiteral("MessageCellTime"), QWidget *parent = nullptr);
};
