/*
 * Shows a location message as a stretched preview image filling the content frame, with the
 * address in white over its lower part, cut to two lines. AddressLabel keeps the full address as
 * its text. At paint time it asks addressIn for the longest prefix that, with an ellipsis, fits
 * addressHeight at the label's width. sizeThatFits widens the bubble to the address's measured
 * width, capped at 130 but never below the 95-point preview, and the height is fixed at 111.
 */
#include "chat/EMChatLocationBubbleView.h"

#include "chat/ChatRouterEvents.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/StretchableImage.h"
#include "platform/ui/TextLayout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kPreviewSide = 95;
constexpr int kAddressBoxWidth = 130;
constexpr int kAddressBoxHeight = 25;

QFont addressFont()
{
    return TextLayout::systemFont(10);
}

// Two whole lines of the address, measured on Chinese text: its characters come from a
// fallback font whose lines are taller than the address font's own.
int addressHeight()
{
    // A width of 1 << 16 keeps the text from wrapping, so only the explicit newline counts and
    // exactly two lines are measured.
    return TextLayout::wrappedHeight(QStringLiteral("国\n国"), addressFont(), 1 << 16);
}

// The address as it fits two lines at `width`: a longer one ends with "…".
QString addressIn(const QString &address, int width)
{
    const QFont font = addressFont();
    const int room = addressHeight();
    // A non-positive width, or an address already within two lines, is returned whole.
    if (width <= 0 || TextLayout::wrappedHeight(address, font, width) <= room)
        return address;
    qsizetype fits = 0;
    qsizetype over = address.size();
    // Binary search over prefix lengths. fits holds a length accepted with the ellipsis (starting
    // at 0), and over holds one that is not (starting at the full length, which failed above),
    // until the two are adjacent. For 40 characters the first probe is 20.
    while (over - fits > 1) {
        const qsizetype middle = (fits + over) / 2;
        if (TextLayout::wrappedHeight(address.left(middle) + u'…', font, width) <= room)
            fits = middle;
        else
            over = middle;
    }
    return address.left(fits) + u'…';
}

// Keeps the whole address as its text; draws what fits its two lines.
class AddressLabel : public WrapAnywhereLabel {
public:
    using WrapAnywhereLabel::WrapAnywhereLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        // The trimmed text is worked out at each paint from the current width, so a resize reflows
        // it.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, addressIn(text(), width()));
    }
};
} // namespace

EMChatLocationBubbleView::EMChatLocationBubbleView(QWidget *parent)
    : EMChatBaseBubbleView(parent)
    , m_locationImageView(new PlainLabel(this))
    , m_addressLabel(new AddressLabel(m_locationImageView))
{
    m_locationImageView->resize(kPreviewSide, kPreviewSide);
    m_locationImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_addressLabel->setFont(addressFont());
    QPalette palette = m_addressLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_addressLabel->setPalette(palette);
}

void EMChatLocationBubbleView::setModel(const MessageModelPtr &model)
{
    EMChatBaseBubbleView::setModel(model);
    m_addressLabel->setText(model ? model->address : QString());
    layoutSubviews();
}

QSize EMChatLocationBubbleView::sizeThatFits(const QSize &) const
{
    const QString address = model() ? model()->address : QString();
    // Measures the address wrapped in a 130 by 25 box. qMin caps the result at 130 and qMax keeps
    // at least the preview's width, so an empty address gives 95 + 5 + 16 = 116.
    const int measured = QFontMetrics(addressFont())
                             .boundingRect(QRect(0, 0, kAddressBoxWidth, kAddressBoxHeight), Qt::TextWrapAnywhere, address)
                             .width();
    return QSize(qMax(qMin(measured, kAddressBoxWidth), kPreviewSide) + kArrowWidth + 2 * kContentInset,
                 int(heightForBubbleWithObject(MessageModel())));
}

double EMChatLocationBubbleView::heightForBubbleWithObject(const MessageModel &)
{
    // 111 is the 95-point preview plus both 8-point insets.
    return 111;
}

void EMChatLocationBubbleView::layoutSubviews()
{
    const QRect frame = contentFrame();
    m_locationImageView->setGeometry(frame);
    // The stretched preview is rendered again only when the frame is non-empty and its size has
    // changed.
    if (!frame.isEmpty() && m_locationImageView->pixmap().size() != frame.size())
        m_locationImageView->setPixmap(StretchableImage::named(QStringLiteral("chat_location_preview"), 10, 10).rendered(frame.size()));
    // Both lines whole over the preview's foot, however tall the font's lines are.
    const int width = qMax(0, frame.width() - 10);
    // Placed 5 points in from the preview's left and 5 above its bottom, with a width 10 less than
    // the frame so that each side keeps 5.
    m_addressLabel->setGeometry(5, frame.height() - 5 - addressHeight(), width, addressHeight());
}

void EMChatLocationBubbleView::bubbleViewPressed(const QPoint &)
{
    routeEvent(kRouterEventLocationBubbleTapEventName);
}
