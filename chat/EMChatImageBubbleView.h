#pragma once

#include "chat/EMChatBaseBubbleView.h"

class QLabel;

// A picture message: the picture at most 120 points on its longer side; a tap opens it.
class EMChatImageBubbleView : public EMChatBaseBubbleView {
    Q_OBJECT
public:
    explicit EMChatImageBubbleView(QWidget *parent = nullptr);

    // Own messages show the picture, received ones the thumbnail, else the picture; with neither
    // on the device the remote picture loads with "imageDownloadFail.png" meanwhile.
    void setModel(const MessageModelPtr &model) override;
    QSize sizeThatFits(const QSize &size) const override;
    static double heightForBubbleWithObject(const MessageModel &model);

    QLabel *imageView() const { return m_imageView; }

protected:
    void bubbleViewPressed(const QPoint &point) override;
    void layoutSubviews() override;

private:
    QLabel *m_imageView;
};
