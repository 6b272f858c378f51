/*
 * Places a line edit and a cancel button, hidden at first, by hand in resizeEvent. It relays the
 * field's edits, the return key, focus changes and the button's clicks as the bar's own signals.
 * headColumnOf puts the bar at the top of a page's vertical layout.
 */
#include "core/EMSearchBar.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/TextLayout.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kInset = 8;
constexpr int kCancelWidth = 52;
} // namespace

EMSearchBar::EMSearchBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_cancel(new QPushButton(Localization::text("cancel"), this))
{
    setObjectName(QStringLiteral("EMSearchBar"));
    setAttribute(Qt::WA_StyledBackground);
    // The colour goes through setBackgroundColor, which styles the bar by its object name.
    setBackgroundColor(QColor::fromRgbF(0.747f, 0.756f, 0.751f));
    m_field->setObjectName(QStringLiteral("EMSearchBarField"));
    m_field->setFont(TextLayout::systemFont(14));
    m_field->setClearButtonEnabled(true);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: none; border-radius: 6px; padding: 0 6px; }"));
    // The filter turns the field's focus-in and focus-out into the editing signals.
    m_field->installEventFilter(this);
    // The field takes the focus only when tapped: a list shown with its window's first focus
    // would otherwise open its search, cancel button and all, before the member asked.
    m_field->setFocusPolicy(Qt::ClickFocus);
    m_cancel->setFont(TextLayout::systemFont(15));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #0a5268; }"));
    m_cancel->hide();
    connect(m_field, &QLineEdit::textChanged, this, &EMSearchBar::textDidChange);
    connect(m_field, &QLineEdit::returnPressed, this, &EMSearchBar::searchButtonClicked);
    connect(m_cancel, &QPushButton::clicked, this, &EMSearchBar::cancelButtonClicked);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The starting size matches sizeHint, so the bar already has its height before any layout
    // places it.
    resize(320, kHeight);
}

QSize EMSearchBar::sizeHint() const
{
    return {320, kHeight};
}

QSize EMSearchBar::minimumSizeHint() const
{
    // The minimum leaves room only for the two insets.
    return {2 * kInset, kHeight};
}

QString EMSearchBar::text() const
{
    return m_field->text();
}

void EMSearchBar::setText(const QString &text)
{
    m_field->setText(text);
}

void EMSearchBar::setPlaceholder(const QString &placeholder)
{
    m_field->setPlaceholderText(placeholder);
}

void EMSearchBar::setBackgroundColor(const QColor &color)
{
    // The #EMSearchBar selector confines the rule to the bar itself, so the field and button keep
    // their own styles.
    setStyleSheet(QStringLiteral("#EMSearchBar { background: %1; }").arg(color.name()));
}

bool EMSearchBar::showsCancelButton() const
{
    // isHidden reports the state that was asked for, even while the bar itself is not on screen.
    return !m_cancel->isHidden();
}

void EMSearchBar::setShowsCancelButton(bool shows, bool)
{
    // The animated flag is ignored and the change is immediate. The field's width depends on the
    // button, so the layout is redone at once; resizeEvent never reads its argument, so passing
    // nullptr is fine.
    m_cancel->setVisible(shows);
    resizeEvent(nullptr);
}

void EMSearchBar::setCancelButtonTitle(const QString &title)
{
    m_cancel->setText(title);
}

void EMSearchBar::resignFirstResponder()
{
    // The focus is cleared only when the field has it. The focus-out that follows emits
    // textDidEndEditing through the filter.
    if (m_field->hasFocus())
        m_field->clearFocus();
}

bool EMSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            Q_EMIT textDidBeginEditing();
        else if (event->type() == QEvent::FocusOut
                 && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
            Q_EMIT textDidEndEditing();
    }
    return QWidget::eventFilter(watched, event);
}

void EMSearchBar::resizeEvent(QResizeEvent *)
{
    // For a 320 by 44 bar with the cancel button, the field is at x 8, 252 wide and 28 high, and
    // the button is at x 260, 52 wide and full height. Without the button, the field is 304 wide
    // and the button has zero width.
    const int cancel = showsCancelButton() ? kCancelWidth : 0;
    m_field->setGeometry(kInset, kInset, width() - 2 * kInset - cancel, height() - 2 * kInset);
    m_cancel->setGeometry(width() - kInset - cancel, 0, cancel, height());
}

QVBoxLayout *EMSearchBar::headColumnOf(QWidget *page)
{
    // This rule has no selector, so it applies to the page and to descendants that set no
    // background of their own.
    page->setStyleSheet(QStringLiteral("background: white;"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A fixed height keeps the column from stretching the bar.
    setFixedHeight(kHeight);
    setPlaceholder(Localization::text("search"));
    column->addWidget(this);
    return column;
}
