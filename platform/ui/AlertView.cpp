/*
 * Builds an alert on top of ButtonOverlay: a fixed-width panel with a bold title, a message, an
 * optional line edit and the overlay's numbered buttons. The constructor creates the widgets and
 * buttons, and setAlertViewStyle adds or removes the field. arrange, which ButtonOverlay calls
 * before showing, lays everything out and centres the panel. Button indices come from
 * appendButton's order, so the cancel title, when given, is appended first.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The panel's fixed width in pixels, applied in arrange before adjustSize computes the height.
constexpr int kPanelWidth = 270;
}

AlertView::AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles, QWidget *parent)
    : ButtonOverlay(parent)
    , m_panel(new QWidget(this))
    , m_title(new PlainLabel(title, m_panel))
    , m_message(new PlainLabel(message, m_panel))
{
    setObjectName(QStringLiteral("alertView"));
    m_panel->setObjectName(QStringLiteral("alertPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#alertPanel { background: #f7f7f7; border-radius: 10px; }"
                                          "QPushButton { border: none; border-top: 1px solid #d0d0d0;"
                                          " color: #007aff; font-size: 16px; min-height: 44px; }"));
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_message->setObjectName(QStringLiteral("alertMessage"));
    for (QLabel *label : {m_title, m_message}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont font = m_title->font();
    font.setBold(true);
    font.setPixelSize(17);
    m_title->setFont(font);
    // A hidden label takes no room in the layout, so an empty title or message leaves no gap.
    m_title->setVisible(!title.isEmpty());
    m_message->setVisible(!message.isEmpty());
    // Appended before the other titles, so the cancel button gets index 0; without a cancel title
    // the others start at 0 and the cancel index stays -1.
    if (!cancelButtonTitle.isEmpty())
        setCancelButtonIndex(appendButton(cancelButtonTitle));
    for (const QString &other : otherButtonTitles)
        appendButton(other);
}

QString AlertView::title() const
{
    return m_title->text();
}

QString AlertView::message() const
{
    return m_message->text();
}

int AlertView::addButtonWithTitle(const QString &title)
{
    return appendButton(title);
}

void AlertView::setAlertViewStyle(Style style)
{
    m_style = style;
    // Deleting and clearing the pointer makes textFieldAtIndex return nullptr and keeps arrange
    // from adding the field.
    if (style == Style::Default) {
        delete m_field;
        m_field = nullptr;
        return;
    }
    // The field is reused when switching between the two input styles, so its text survives; only
    // the echo mode changes.
    if (!m_field) {
        m_field = new QLineEdit(m_panel);
        m_field->setObjectName(QStringLiteral("alertTextField"));
    }
    m_field->setEchoMode(style == Style::SecureTextInput ? QLineEdit::Password : QLineEdit::Normal);
}

QLineEdit *AlertView::textFieldAtIndex(int index) const
{
    // At most one field exists, so every index other than 0 gives nullptr.
    return index == 0 ? m_field : nullptr;
}

void AlertView::show()
{
    // With no host, showOn places the alert on the key window.
    showOn();
}

void AlertView::showEvent(QShowEvent *event)
{
    ButtonOverlay::showEvent(event);
    // What the member types next goes into the field, as on the phone, whose keyboard opens
    // with the prompt.
    if (m_field)
        m_field->setFocus(Qt::OtherFocusReason);
}

void AlertView::arrange()
{
    // A widget holds only one layout, so the old one is removed first. Deleting a layout leaves
    // its widgets alive, and this lets arrange run again after buttons or the field change.
    delete m_panel->layout();
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(6);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(16, 0, 16, 10);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    if (m_field)
        texts->addWidget(m_field);
    column->addLayout(texts);
    // Two buttons sit side by side, more are stacked, as on the phone.
    QBoxLayout *buttons = m_buttons.size() == 2 ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                                : static_cast<QBoxLayout *>(new QVBoxLayout);
    buttons->setSpacing(0);
    for (QPushButton *button : std::as_const(m_buttons))
        buttons->addWidget(button);
    column->addLayout(buttons);
    m_panel->setFixedWidth(kPanelWidth);
    m_panel->adjustSize();
    // Centres the panel in the overlay; for example, an overlay 400 wide puts the 270-wide panel
    // at x = (400 − 270) / 2 = 65.
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}
