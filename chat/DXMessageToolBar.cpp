#include "chat/DXMessageToolBar.h"

#include "chat/DXChatBarMoreView.h"
#include "chat/DXFaceView.h"
#include "chat/DXRecordView.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/StretchableImage.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"
#include "platform/ui/ViewTag.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace {
constexpr int kButtonSize = 36;
constexpr int kMinTextHeight = 36;
// The text view's room: the strip less the style button (to 44), the more button with 20 and
// the face button with 12 around them.
constexpr int kTextViewInset = 148;
constexpr double kLargestTextHeight = 200;
const QColor kPanelColor(211, 211, 211);

void colourPanel(QWidget *panel)
{
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    panel->setPalette(palette);
}
} // namespace

DXMessageToolBar::DXMessageToolBar(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    m_backgroundImage = ImageLibrary::named(QStringLiteral("messageToolbarBg"));
    m_toolbarView = new QWidget(this);
    m_toolbarView->setGeometry(0, 0, frame.width(), defaultHeight());
    connect(KeyboardFrames::shared(), &KeyboardFrames::willChangeFrame, this,
            &DXMessageToolBar::keyboardWillChangeFrame);
    setFrame(frame);
    setupSubviews();
}

DXMessageToolBar::~DXMessageToolBar()
{
    // Nothing reaches the bar while its widgets are taken down.
    m_delegate = nullptr;
    m_delegateLifetime = nullptr;
    if (m_inputTextView) {
        m_inputTextView->removeEventFilter(this);
        m_inputTextView->viewport()->removeEventFilter(this);
    }
    disconnect(KeyboardFrames::shared(), nullptr, this, nullptr);
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void DXMessageToolBar::setFrame(const QRect &frame)
{
    QRect raised = frame;
    raised.setHeight(qMax(frame.height(), defaultHeight()));
    setGeometry(raised);
}

void DXMessageToolBar::setMaxTextInputViewHeight(double height)
{
    m_maxTextInputViewHeight = qMin(height, kLargestTextHeight);
}

void DXMessageToolBar::setBackgroundImage(const QPixmap &image)
{
    m_backgroundImage = image;
    update();
}

void DXMessageToolBar::setToolbarBackgroundImage(const QPixmap &image)
{
    m_toolbarBackgroundImage = image;
    update();
}

void DXMessageToolBar::setupSubviews()
{
    m_styleChangeButton = new ControlButton(m_toolbarView);
    m_styleChangeButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_record")));
    m_styleChangeButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_keyboard")), ControlButton::State::Selected);
    ViewTag::set(m_styleChangeButton, StyleChangeTag);

    m_moreButton = new ControlButton(m_toolbarView);
    m_moreButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_more")));
    m_moreButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_moreSelected")), ControlButton::State::Highlighted);
    m_moreButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_keyboard")), ControlButton::State::Selected);
    ViewTag::set(m_moreButton, MoreTag);

    m_faceButton = new ControlButton(m_toolbarView);
    m_faceButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_face")));
    m_faceButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_faceSelected")), ControlButton::State::Highlighted);
    m_faceButton->setImage(ImageLibrary::named(QStringLiteral("chatBar_keyboard")), ControlButton::State::Selected);
    ViewTag::set(m_faceButton, FaceTag);

    for (ControlButton *button : {m_styleChangeButton, m_faceButton, m_moreButton})
        connect(button, &ControlButton::touchUpInside, this, [this, button] { buttonAction(button); });

    m_inputTextView = new QTextEdit(m_toolbarView);
    m_inputTextView->setAcceptRichText(false);
    // Text taller than the view scrolls by drag, its indicator over the right edge; the lines
    // wrap short of it (layoutStrip), so they never run under it nor scroll sideways.
    TouchScrolling::enable(m_inputTextView);
    m_inputTextView->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_inputTextView->setPlaceholderText(Localization::text("message.toolBar.inputPlaceHolder"));
    m_inputTextView->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; border: 1px solid rgb(204, 204, 204); border-radius: 6px; }"));
    QFont font = m_inputTextView->font();
    font.setPixelSize(16);
    m_inputTextView->setFont(TextLayout::withColourEmoji(font));
    m_inputTextView->installEventFilter(this);
    m_inputTextView->viewport()->installEventFilter(this);
    connect(m_inputTextView, &QTextEdit::textChanged, this, &DXMessageToolBar::applyTextHeight);

    m_recordButton = new ControlButton(m_toolbarView);
    QFont recordFont = m_recordButton->font();
    recordFont.setPixelSize(15);
    m_recordButton->setFont(recordFont);
    // Dark enough to read on the pressed button's grey as well.
    const QColor recordTitle(0x5d, 0x5d, 0x5d);
    m_recordButton->setTitleColor(recordTitle);
    m_recordButton->setTitleColor(recordTitle, ControlButton::State::Highlighted);
    m_recordButton->setBackgroundImage(StretchableImage::named(QStringLiteral("chatBar_recordBg"), 10, 10));
    m_recordButton->setBackgroundImage(StretchableImage::named(QStringLiteral("chatBar_recordSelectedBg"), 10, 10),
                                       ControlButton::State::Highlighted);
    m_recordButton->setTitle(Localization::text("message.toolBar.record.touch"));
    m_recordButton->setTitle(Localization::text("message.toolBar.record.send"), ControlButton::State::Highlighted);
    m_recordButton->hide();
    connect(m_recordButton, &ControlButton::touchDown, this, &DXMessageToolBar::recordButtonTouchDown);
    connect(m_recordButton, &ControlButton::dragExit, this, &DXMessageToolBar::recordDragOutside);
    connect(m_recordButton, &ControlButton::dragEnter, this, &DXMessageToolBar::recordDragInside);
    connect(m_recordButton, &ControlButton::touchUpInside, this, &DXMessageToolBar::recordButtonTouchUpInside);
    connect(m_recordButton, &ControlButton::touchUpOutside, this, &DXMessageToolBar::recordButtonTouchUpOutside);

    // Added in the order style, more, face, text view, record button.
    m_moreButton->raise();
    m_faceButton->raise();
    m_inputTextView->raise();
    m_recordButton->raise();
    layoutStrip();

    // The height the strip gives the text view: the bar keeps its height until the text needs
    // more, and comes back to it when the text goes.
    m_previousTextViewContentHeight = m_inputTextView->height();
}

QWidget *DXMessageToolBar::moreView()
{
    if (!m_moreView)
        setMoreView(new DXChatBarMoreView(QRect(0, defaultHeight(), width(), 80), DXChatBarMoreView::GroupChat));
    return m_moreView;
}

QWidget *DXMessageToolBar::faceView()
{
    if (!m_faceView) {
        auto *face = new DXFaceView(QRect(0, defaultHeight(), width(), 200), this);
        face->setDelegate(this);
        colourPanel(face);
        face->hide();
        m_faceView = face;
    }
    return m_faceView;
}

QWidget *DXMessageToolBar::recordView()
{
    if (!m_recordView) {
        m_recordView = new DXRecordView(QRect(90, 130, 140, 140), this);
        m_recordView->hide();
    }
    return m_recordView;
}

void DXMessageToolBar::setMoreView(QWidget *moreView)
{
    if (moreView == m_moreView)
        return;
    if (m_moreView) {
        if (m_activityButtomView == m_moreView)
            willShowBottomView(nullptr);
        delete m_moreView.data();
    }
    m_moreView = moreView;
    if (moreView) {
        moreView->setParent(this);
        colourPanel(moreView);
        moreView->hide();
    }
}

// The bar is made before its screen has its size: everything follows the width it gets.
void DXMessageToolBar::resizeEvent(QResizeEvent *event)
{
    m_toolbarView->resize(width(), m_toolbarView->height());
    layoutStrip();
    if (m_activityButtomView)
        m_activityButtomView->setGeometry(0, m_toolbarView->height(), width(), m_activityButtomView->height());
    // Text wraps anew at a new width.
    if (m_inputTextView && event->oldSize().width() != width() && !m_inputTextView->document()->isEmpty())
        applyTextHeight();
}

// Buttons keep to the strip's bottom and right edges; the text view and the record button take
// the room between them and the strip's height.
void DXMessageToolBar::layoutStrip()
{
    if (!m_inputTextView)
        return;
    const int w = m_toolbarView->width();
    const int y = m_toolbarView->height() - kButtonSize - 5;
    m_styleChangeButton->setGeometry(8, y, kButtonSize, kButtonSize);
    m_moreButton->setGeometry(w - 8 - kButtonSize, y, kButtonSize, kButtonSize);
    m_faceButton->setGeometry(m_moreButton->x() - kButtonSize - 8, y, kButtonSize, kButtonSize);
    const QRect text(50, 5, qMax(0, w - kTextViewInset), m_toolbarView->height() - 10);
    m_inputTextView->setGeometry(text);
    m_inputTextView->setLineWrapColumnOrWidth(
        qMax(1, text.width() - 2 * m_inputTextView->frameWidth() - TouchScrolling::kIndicatorRoom));
    m_recordButton->setGeometry(text.x(), text.y(), text.width(), kMinTextHeight);
}

void DXMessageToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    StretchableImage(m_backgroundImage, 0, 10).draw(painter, rect());
    if (!m_toolbarBackgroundImage.isNull())
        painter.drawPixmap(m_toolbarView->geometry(), m_toolbarBackgroundImage);
}

bool DXMessageToolBar::endEditing()
{
    m_inputTextView->clearFocus();
    m_faceButton->setSelected(false);
    m_moreButton->setSelected(false);
    willShowBottomView(nullptr);
    return true;
}

// --- Buttons

void DXMessageToolBar::showInputMode(bool voice)
{
    m_recordButton->setVisible(voice);
    m_inputTextView->setVisible(!voice);
}

void DXMessageToolBar::buttonAction(ControlButton *button)
{
    button->setSelected(!button->isSelected());
    const bool selected = button->isSelected();
    switch (ViewTag::tag(button)) {
    case StyleChangeTag:
        if (selected) {
            m_faceButton->setSelected(false);
            m_moreButton->setSelected(false);
            willShowBottomView(nullptr);
            m_inputTextView->clear();
            applyTextHeight();
            m_inputTextView->clearFocus();
            showInputMode(true);
        } else {
            // The text view must be shown before it can take the keyboard.
            showInputMode(false);
            m_inputTextView->setFocus();
        }
        if (auto *d = delegate())
            d->didStyleChangeToRecord(selected);
        break;
    case FaceTag:
        if (selected) {
            m_moreButton->setSelected(false);
            if (m_styleChangeButton->isSelected())
                m_styleChangeButton->setSelected(false);
            else
                dropKeyboard();
            willShowBottomView(faceView());
            showInputMode(false);
        } else if (m_styleChangeButton->isSelected()) {
            willShowBottomView(nullptr);
        } else {
            backToTyping();
        }
        break;
    case MoreTag:
        if (selected) {
            m_faceButton->setSelected(false);
            if (m_styleChangeButton->isSelected())
                m_styleChangeButton->setSelected(false);
            else
                dropKeyboard();
            willShowBottomView(moreView());
            showInputMode(false);
        } else {
            m_styleChangeButton->setSelected(false);
            backToTyping();
        }
        break;
    default:
        break;
    }
}

// --- Panels and keyboard

// A panel takes the place of a phone's on-screen keyboard, which goes with the text view's
// focus. A desktop has no such keyboard: the text view keeps its focus, so typed keys and Enter
// still reach it while a panel is open.
void DXMessageToolBar::dropKeyboard()
{
    if (QGuiApplication::inputMethod()->isVisible())
        m_inputTextView->clearFocus();
}

// The keyboard button: the keyboard coming up with the focus takes the panel's place; where the
// text view kept its focus beside the panel (a desktop), none comes, and the panel goes here.
void DXMessageToolBar::backToTyping()
{
    if (m_inputTextView->hasFocus())
        willShowBottomView(nullptr);
    m_inputTextView->setFocus();
}

void DXMessageToolBar::willShowBottomView(QWidget *bottomView)
{
    if (bottomView == m_activityButtomView)
        return;
    if (bottomView) {
        willShowBottomHeight(bottomView->height());
        bottomView->setGeometry(0, m_toolbarView->height(), width(), bottomView->height());
        bottomView->setParent(this);
        bottomView->show();
        bottomView->raise();
    } else {
        willShowBottomHeight(0);
    }
    if (m_activityButtomView)
        m_activityButtomView->hide();
    m_activityButtomView = bottomView;
}

void DXMessageToolBar::willShowBottomHeight(int bottomHeight)
{
    if (bottomHeight == 0 && height() == m_toolbarView->height())
        return;
    m_isShowButtomView = bottomHeight != 0;
    const int toHeight = m_toolbarView->height() + bottomHeight;
    // The bar keeps its bottom edge.
    setGeometry(x(), y() + (height() - toHeight), width(), toHeight);
    if (auto *d = delegate())
        d->didChangeFrameToHeight(toHeight);
}

void DXMessageToolBar::keyboardWillChangeFrame(const KeyboardFrames::Change &change)
{
    willShowKeyboardFromFrame(change.begin, change.end);
}

void DXMessageToolBar::willShowKeyboardFromFrame(const QRect &beginFrame, const QRect &toFrame)
{
    const int screenHeight = KeyboardFrames::screenHeight();
    if (beginFrame.y() == screenHeight) {
        // The keyboard comes up from below the screen: it takes the panel's place.
        willShowBottomHeight(toFrame.height());
        if (m_activityButtomView)
            m_activityButtomView->hide();
        m_activityButtomView = nullptr;
    } else {
        willShowBottomHeight(toFrame.y() == screenHeight ? 0 : toFrame.height());
    }
}

// --- Text

double DXMessageToolBar::getTextViewContentH() const
{
    // Measured at the width the lines wrap at.
    QTextDocument *document = m_inputTextView->document();
    document->setTextWidth(m_inputTextView->lineWrapColumnOrWidth());
    return std::ceil(float(document->size().height() + 2 * m_inputTextView->frameWidth()));
}

void DXMessageToolBar::applyTextHeight()
{
    willShowInputTextViewToHeight(getTextViewContentH());
}

void DXMessageToolBar::willShowInputTextViewToHeight(double contentHeight)
{
    const double toHeight = qMin(qMax(contentHeight, double(kMinTextHeight)), m_maxTextInputViewHeight);
    if (toHeight == m_previousTextViewContentHeight)
        return;
    const int change = int(std::lround(toHeight - m_previousTextViewContentHeight));
    // The strip first: the bar's new size places the panel shown under the strip.
    m_toolbarView->resize(m_toolbarView->width(), m_toolbarView->height() + change);
    setGeometry(x(), y() - change, width(), height() + change);
    layoutStrip();
    m_previousTextViewContentHeight = toHeight;
    if (auto *d = delegate())
        d->didChangeFrameToHeight(height());
}

void DXMessageToolBar::sendText()
{
    const QString text = m_inputTextView->toPlainText();
    // The Send key is off while there is no text.
    if (text.isEmpty())
        return;
    if (auto *d = delegate()) {
        d->didSendText(text);
        m_inputTextView->clear();
        applyTextHeight();
    }
}

bool DXMessageToolBar::eventFilter(QObject *watched, QEvent *event)
{
    if (m_inputTextView && watched == m_inputTextView->viewport()) {
        // A tap in the text view asks for the keyboard, in the panel's place: the focus alone
        // cannot say so where the view kept it beside the panel (a desktop, after a face or a send).
        if (event->type() == QEvent::MouseButtonPress && m_activityButtomView) {
            m_faceButton->setSelected(false);
            m_moreButton->setSelected(false);
            willShowBottomView(nullptr);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_inputTextView)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Send replaces the line break: it never goes into the text.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sendText();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (auto *d = delegate())
            d->inputTextViewWillBeginEditing(m_inputTextView);
        m_faceButton->setSelected(false);
        m_styleChangeButton->setSelected(false);
        m_moreButton->setSelected(false);
        if (auto *d = delegate())
            d->inputTextViewDidBeginEditing(m_inputTextView);
    }
    return QWidget::eventFilter(watched, event);
}

void DXMessageToolBar::selectedFacialView(const QString &face, bool isDelete)
{
    QString text = m_inputTextView->toPlainText();
    if (isDelete || face.isEmpty()) {
        auto *faceView = qobject_cast<DXFaceView *>(m_faceView);
        if (text.size() > 1 && faceView && faceView->stringIsFace(text.right(2))) {
            text.chop(2);
        } else if (!text.isEmpty()) {
            // The last whole character, never half of one.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            finder.toEnd();
            const qsizetype start = finder.toPreviousBoundary();
            text.truncate(start < 0 ? 0 : start);
        }
    } else {
        text.append(face);
    }
    m_inputTextView->setPlainText(text);
    m_inputTextView->moveCursor(QTextCursor::End);
    applyTextHeight();
}

void DXMessageToolBar::sendFace()
{
    const QString text = m_inputTextView->toPlainText();
    if (text.isEmpty())
        return;
    if (auto *d = delegate())
        d->didSendText(text);
    m_inputTextView->clear();
    applyTextHeight();
}

// --- Hold to talk

void DXMessageToolBar::takeAway(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(this);
}

void DXMessageToolBar::recordButtonTouchDown()
{
    if (auto *overlay = qobject_cast<DXRecordView *>(recordView()))
        overlay->recordButtonTouchDown();
    if (auto *d = delegate())
        d->didStartRecordingVoiceAction(recordView());
}

void DXMessageToolBar::recordDragOutside()
{
    if (auto *overlay = qobject_cast<DXRecordView *>(recordView()))
        overlay->recordButtonDragOutside();
    if (auto *d = delegate())
        d->didDragOutsideAction(recordView());
}

void DXMessageToolBar::recordDragInside()
{
    if (auto *overlay = qobject_cast<DXRecordView *>(recordView()))
        overlay->recordButtonDragInside();
    if (auto *d = delegate())
        d->didDragInsideAction(recordView());
}

void DXMessageToolBar::recordButtonTouchUpInside()
{
    if (auto *overlay = qobject_cast<DXRecordView *>(recordView()))
        overlay->recordButtonTouchUpInside();
    if (auto *d = delegate())
        d->didFinishRecoingVoiceAction(recordView());
    takeAway(recordView());
}

void DXMessageToolBar::recordButtonTouchUpOutside()
{
    // The delegate hears of the cancel before the overlay.
    if (auto *d = delegate())
        d->didCancelRecordingVoiceAction(recordView());
    if (auto *overlay = qobject_cast<DXRecordView *>(recordView()))
        overlay->recordButtonTouchUpOutside();
    takeAway(recordView());
}

void DXMessageToolBar::cancelTouchRecord()
{
    if (auto *overlay = qobject_cast<DXRecordView *>(m_recordView)) {
        overlay->recordButtonTouchUpInside();
        takeAway(overlay);
    }
}
