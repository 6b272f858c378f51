/*
 * Completes the message row: it builds the bubble for the model's kind, rounds the avatar's
 * corners and, on own messages, adds a 20-point status area to the left of the bubble. That area
 * holds a resend button, a spinner and a read label, shown according to the message's delivery
 * state on each layout pass. The static routines compute the row height from the model alone,
 * through each bubble class's own height routine, so a table can size rows before building any.
 */
#include "chat/EMChatViewCell.h"

#include "chat/ChatRouterEvents.h"
#include "chat/EMChatAudioBubbleView.h"
#include "chat/EMChatFileBubbleView.h"
#include "chat/EMChatImageBubbleView.h"
#include "chat/EMChatLocationBubbleView.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatVideoBubbleView.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/Router.h"
#include "platform/ui/TextLayout.h"

#include <QLabel>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kActivitySide = 20;
constexpr int kBubbleGap = 5;
constexpr int kHeadCornerRadius = 3;
} // namespace

EMChatViewCell::EMChatViewCell(const MessageModelPtr &model, const QString &reuseIdentifier, QWidget *parent)
    : EMChatViewCell(model, reuseIdentifier, model ? bubbleViewForMessageModel(*model) : nullptr, parent)
{
}

EMChatViewCell::EMChatViewCell(const MessageModelPtr &model, const QString &reuseIdentifier, EMChatBaseBubbleView *bubble,
                               QWidget *parent)
    : EMChatViewBaseCell(model, reuseIdentifier, bubble, parent)
{
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, kHeadImageSize, kHeadImageSize), kHeadCornerRadius, kHeadCornerRadius);
    // The mask is a fixed 40-point square with 3-point rounded corners, matching the avatar's
    // fixed size.
    headImageView()->setMask(QRegion(corners.toFillPolygon().toPolygon()));

    // Received rows stop here, so their four status members stay nullptr.
    if (!isSender())
        return;
    m_activityView = new QWidget(contentView());
    m_activityView->resize(kActivitySide, kActivitySide);
    m_activityView->hide();

    m_retryButton = new ControlButton(m_activityView);
    m_retryButton->setGeometry(0, 0, kActivitySide, kActivitySide);
    m_retryButton->setBackgroundImage(StretchableImage(ImageLibrary::named(QStringLiteral("messageSendFail.png")), 0, 0));
    connect(m_retryButton, &ControlButton::touchUpInside, this, [this] {
        // The resend event carries this row as a QObject pointer under kShouldResendCell, so the
        // handler receives the row itself.
        Router::routerEventWithName(this, QString::fromLatin1(kResendButtonTapEventName),
                                    {{QString::fromLatin1(kShouldResendCell), QVariant::fromValue<QObject *>(this)}});
    });

    m_activtiy = new ActivityIndicator(ActivityIndicator::Style::Gray, m_activityView);
    m_activtiy->setGeometry(0, 0, kActivitySide, kActivitySide);

    m_hasRead = new PlainLabel(Localization::text("hasRead"), m_activityView);
    m_hasRead->setFont(TextLayout::systemFont(12));
    m_hasRead->setAlignment(Qt::AlignCenter);
    m_hasRead->adjustSize();
    // The read label is sized to its text and centred vertically in the 20-point area;
    // layoutSubviews widens the area to the label's width while it shows.
    m_hasRead->move(0, (kActivitySide - m_hasRead->height()) / 2);
}

EMChatBaseBubbleView *EMChatViewCell::bubbleViewForMessageModel(const MessageModel &model)
{
    switch (BodyKind(model.type)) {
    case BodyKind::Text:
        return new EMChatTextBubbleView;
    case BodyKind::Image:
        return new EMChatImageBubbleView;
    case BodyKind::Video:
        return new EMChatVideoBubbleView;
    case BodyKind::Location:
        return new EMChatLocationBubbleView;
    case BodyKind::Voice:
        return new EMChatAudioBubbleView;
    case BodyKind::File:
        return EMChatFileBubbleView::shows(model.messageBody) ? new EMChatFileBubbleView : nullptr;
    default:
        return nullptr;
    }
}

double EMChatViewCell::bubbleViewHeightForMessageModel(const MessageModel &model)
{
    switch (BodyKind(model.type)) {
    case BodyKind::Text:
        return EMChatTextBubbleView::heightForBubbleWithObject(model);
    case BodyKind::Image:
    case BodyKind::Video:
        return EMChatImageBubbleView::heightForBubbleWithObject(model);
    case BodyKind::Location:
        return EMChatLocationBubbleView::heightForBubbleWithObject(model);
    case BodyKind::Voice:
        return EMChatAudioBubbleView::heightForBubbleWithObject(model);
    case BodyKind::File:
        return EMChatFileBubbleView::shows(model.messageBody) ? EMChatFileBubbleView::heightForBubbleWithObject(model) : 40;
    default:
        return 40;
    }
}

int EMChatViewCell::tableViewHeightForRowWithObject(const MessageModel &model)
{
    return rowHeight(bubbleViewHeightForMessageModel(model), model);
}

int EMChatViewCell::rowHeight(double bubbleHeight, const MessageModel &model)
{
    // Whole points of the bubble plus 25, then a floor, then 8. Example: a 33.7-point bubble gives
    // 58, so an own row is 66 and a received group row is max(70, 58) + 8 = 78; a 20-point bubble
    // gives 45, so an own row is 58.
    const int bubble = int(std::trunc(bubbleHeight)) + 25;
    const bool receivedInGroup = !model.isSender && model.messageType != int(ChatType::Single);
    return qMax(receivedInGroup ? 70 : 50, bubble) + kCellPadding;
}

void EMChatViewCell::layoutSubviews()
{
    EMChatViewBaseCell::layoutSubviews();
    EMChatBaseBubbleView *bubble = bubbleView();
    if (!isSender() || !bubble)
        return;
    // The read label is hidden on every pass and shown only for a delivered, read message, so in
    // every other state the width below falls back to 20.
    m_hasRead->hide();
    const MessageModelPtr model = messageModel();
    // Each state hides what the others show, so a reused row does not keep a stale spinner or
    // resend button.
    switch (model ? DeliveryState(model->status()) : DeliveryState(-1)) {
    case DeliveryState::Pending:
    case DeliveryState::Failed:
        m_activityView->show();
        m_activtiy->stopAnimating();
        m_activtiy->hide();
        m_retryButton->show();
        break;
    case DeliveryState::Delivering:
        m_activityView->show();
        m_activtiy->show();
        m_activtiy->startAnimating();
        m_retryButton->hide();
        break;
    case DeliveryState::Delivered:
        m_activtiy->stopAnimating();
        m_retryButton->hide();
        if (model->message().isReadAcked) {
            m_activityView->show();
            m_hasRead->show();
        } else {
            m_activityView->hide();
        }
        break;
    default:
        break;
    }
    bubble->move(headImageView()->x() - bubble->width() - kBubbleGap, headImageView()->y());
    const int width = m_hasRead->isHidden() ? kActivitySide : m_hasRead->width();
    // Example: in a 320-wide cell the avatar sits at x 275, a 150-wide bubble at 120, and the
    // 20-point area at 95, centred on the bubble's height.
    m_activityView->setGeometry(bubble->x() - width - kBubbleGap, bubble->y() + bubble->height() / 2 - m_activityView->height() / 2,
                                width, m_activityView->height());
}
