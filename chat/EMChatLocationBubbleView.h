#pragma once

#include "chat/EMChatBaseBubbleView.h"

class QLabel;

// A location message: a map preview with the address over its foot; a tap opens the location.
class EMChatLocationBubbleView : public EMChatBaseBubbleView {
    Q_OBJECT
public:
    explicit EMChatLocationBubbleView(QWidget *parent = nullptr);

    void setModel(const MessageModelPtr &model) override;
    // As wide as the address needs in a 130-point box, at least 95, and 111 high.
    QSize sizeThatFits(const QSize &size) const override;
    static double heightForBubbleWithObject(const MessageModel &model);

    QLabel *locationImageView() const { return m_locationImageView; }
    QLabel *addressLabel() const { return m_addressLabel; }

protected:
    void bubbleViewPressed(const QPoint &point) override;
    void layoutSubviews() override;

private:
    QLabel *m_locationImageView;
    QLabel *m_addressLabel;
};
