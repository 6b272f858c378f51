#pragma once

#include "chat/EMChatBaseBubbleView.h"

class QLabel;

// A file message (a file another messaging client shared): a document icon, the file's name
// and size; a tap fetches and opens it.
class EMChatFileBubbleView : public EMChatBaseBubbleView {
    Q_OBJECT
public:
    explicit EMChatFileBubbleView(QWidget *parent = nullptr);

    void setModel(const MessageModelPtr &model) override;
    // 190 points of content, 44 high.
    QSize sizeThatFits(const QSize &size) const override;
    static double heightForBubbleWithObject(const MessageModel &model);

    // Whether a row shows a body in this bubble: a file with a link to fetch it from, as other
    // messaging clients share them. A file message without one (the app makes none itself)
    // keeps its plain row.
    static bool shows(const MessageBody &body) { return body.kind == BodyKind::File && !body.remotePath.isEmpty(); }

    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    // "12.3 KB", "1.5 MB"; empty for an unknown length.
    static QString sizeText(qint64 bytes);

protected:
    void bubbleViewPressed(const QPoint &point) override;
    void layoutSubviews() override;

private:
    QLabel *m_iconView;
    QLabel *m_nameLabel;
    QLabel *m_sizeLabel;
};
