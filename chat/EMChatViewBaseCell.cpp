/*
 * Builds the part of a message row shared by every kind: a tappable avatar, a grey name line and
 * the bubble passed in, which the row reparents into its content view. The side is fixed at
 * construction from the model, and the identifier from cellIdentifierForMessageModel keys reuse,
 * so a row only receives models of its own side and kind. setMessageModel fills avatar, name and
 * bubble, then calls layoutSubviews, which resizes also trigger; received bubbles are placed here,
 * and sender-side placement is left to subclasses.
 */
#include "chat/EMChatViewBaseCell.h"

#include "chat/ChatRouterEvents.h"
#include "chat/EMChatBaseBubbleView.h"
#include "chat/EMChatFileBubbleView.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/RemoteImageCache.h"
#include "platform/ui/Router.h"
#include "platform/ui/TextLayout.h"

#include <QLabel>
#include <QMouseEvent>

EMChatViewBaseCell::EMChatViewBaseCell(const MessageModelPtr &model, const QString &reuseIdentifier,
                                       EMChatBaseBubbleView *bubble, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
    , m_isSender(model && model->isSender)
    , m_headImageView(new PlainLabel(contentView()))
    , m_nameLabel(new PlainLabel(contentView()))
    , m_bubbleView(bubble)
{
    // The sender-side x uses the width the cell has at this point; layoutSubviews recomputes it on
    // every resize or new model and keeps this top y.
    m_headImageView->setGeometry(m_isSender ? width() - kHeadImageSize - kHeadImageEdge : kHeadImageEdge, kCellPadding,
                                 kHeadImageSize, kHeadImageSize);
    m_headImageView->setScaledContents(true);
    m_headImageView->installEventFilter(this);

    m_nameLabel->setFont(TextLayout::systemFont(12));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = m_nameLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    m_nameLabel->setPalette(palette);

    if (m_bubbleView)
        m_bubbleView->setParent(contentView());
}

QString EMChatViewBaseCell::cellIdentifierForMessageModel(const MessageModel &model)
{
    QString identifier = QStringLiteral("MessageCell") + (model.isSender ? QStringLiteral("Sender") : QStringLiteral("Receiver"));
    switch (BodyKind(model.type)) {
    case BodyKind::Text:
        return identifier + QStringLiteral("Text");
    case BodyKind::Image:
        return identifier + QStringLiteral("Image");
    case BodyKind::Video:
        return identifier + QStringLiteral("Video");
    case BodyKind::Location:
        return identifier + QStringLiteral("Location");
    case BodyKind::Voice:
        return identifier + QStringLiteral("Audio");
    case BodyKind::File:
        // A file row gets the kind word only when the file bubble shows this body, the same test
        // EMChatViewCell uses to decide whether to build that bubble.
        return EMChatFileBubbleView::shows(model.messageBody) ? identifier + QStringLiteral("File") : identifier;
    default:
        return identifier;
    }
}

void EMChatViewBaseCell::setMessageModel(const MessageModelPtr &model)
{
    m_messageModel = model;
    const bool single = !model || model->messageType == int(ChatType::Single);
    RemoteImageCache::shared()->setImageWithURL(m_headImageView, model ? model->headImageURL : QUrl(),
                                                ImageLibrary::named(QStringLiteral("chatListCellHead")));
    m_nameLabel->setText(single || !model ? QString() : model->nickName);
    // With a null model single is true, so model is never read here; the name shows only on
    // received messages in non-single chats.
    m_nameLabel->setVisible(!single && !model->isSender);
    if (m_bubbleView) {
        m_bubbleView->setModel(model);
        // The bubble is sized before layout because sender rows place it by its width.
        m_bubbleView->sizeToFit();
    }
    layoutSubviews();
}

void EMChatViewBaseCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void EMChatViewBaseCell::layoutSubviews()
{
    m_headImageView->move(m_isSender ? width() - kHeadImageSize - kHeadImageEdge : kHeadImageEdge, m_headImageView->y());
    const int nameHeight = m_nameLabel->sizeHint().height();
    m_nameLabel->setGeometry(kHeadImageSize + 10 + 5, m_headImageView->y(), kNameLabelWidth, nameHeight);
    if (m_bubbleView && !m_isSender) {
        const bool single = !m_messageModel || m_messageModel->messageType == int(ChatType::Single);
        // In non-single chats, received bubbles drop to y 25 to clear the name line; otherwise
        // they align with the avatar's top.
        m_bubbleView->move(kBubbleReceivedX, single ? m_headImageView->y() : 25);
    }
}

bool EMChatViewBaseCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_headImageView && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_headImageView->rect().contains(mouse->position().toPoint()) && m_messageModel) {
            Router::routerEventWithName(this, QString::fromLatin1(kRouterEventChatHeadImageTapEventName),
                                        {{QStringLiteral("message"), QVariant::fromValue(m_messageModel)}});
            return true;
        }
    }
    // Every press on the avatar is swallowed, so only the left-button release above acts on it; a
    // release outside the avatar or with no model goes to the base filter.
    if (watched == m_headImageView && event->type() == QEvent::MouseButtonPress)
        return true;
    return TableViewCell::eventFilter(watched, event);
}
