#pragma once

#include "chat/MessageModel.h"
#include "platform/ui/TableViewCell.h"

class EMChatBaseBubbleView;
class QLabel;

// A message row: the sender's avatar, in groups and chatrooms the sender's name, and the
// message's bubble. A row is built for one side and kind (its identifier says which) and is
// reused only for models of that identifier.
class EMChatViewBaseCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr int kHeadImageSize = 40;
    static constexpr int kCellPadding = 8; // the avatar's top
    static constexpr int kHeadImageEdge = 5; // from the row's edge on the sender's side
    static constexpr int kBubbleReceivedX = 50;
    static constexpr int kNameLabelWidth = 180;

    MessageModelPtr messageModel() const { return m_messageModel; }
    // Shows `model` (of this row's identifier).
    virtual void setMessageModel(const MessageModelPtr &model);

    QLabel *headImageView() const { return m_headImageView; }
    QLabel *nameLabel() const { return m_nameLabel; }
    EMChatBaseBubbleView *bubbleView() const { return m_bubbleView; }

    // "MessageCell" + "Sender"/"Receiver" + the kind word ("Text", "Image", "Video",
    // "Location", "Audio"; none for other kinds).
    static QString cellIdentifierForMessageModel(const MessageModel &model);

protected:
    // The row for `model`'s side and kind, holding `bubble` (none for kinds without one).
    EMChatViewBaseCell(const MessageModelPtr &model, const QString &reuseIdentifier, EMChatBaseBubbleView *bubble,
                       QWidget *parent);

    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool isSender() const { return m_isSender; }

private:
    MessageModelPtr m_messageModel;
    bool m_isSender;
    QLabel *m_headImageView;
    QLabel *m_nameLabel;
    EMChatBaseBubbleView *m_bubbleView;
};
