/*
 * Builds a sheet of buttons on ButtonOverlay. The constructor makes an optional title and appends
 * the buttons through appendButton, keeping the indices it returns for the destructive and cancel
 * buttons. arrange() stacks the title and the buttons in a column at the sheet's full width and
 * pins it to the bottom edge.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/PlainLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ActionSheet::ActionSheet(const QString &title, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles,
                         QWidget *parent)
    : ButtonOverlay(parent)
    , m_panel(new QWidget(this))
    , m_title(new PlainLabel(title, m_panel))
{
    setObjectName(QStringLiteral("actionSheet"));
    m_panel->setObjectName(QStringLiteral("actionSheetPanel"));
    // Needed for the stylesheet background to paint on a plain QWidget.
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#actionSheetPanel { background: #f7f7f7; }"
                                          "QPushButton { border: none; border-top: 1px solid #d0d0d0;"
                                          " color: #007aff; font-size: 18px; min-height: 44px; }"));
    m_title->setObjectName(QStringLiteral("actionSheetTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    // Read at a glance above 18-pixel choices: 15 pixels, a quiet grey.
    QFont font = m_title->font();
    font.setPixelSize(15);
    m_title->setFont(font);
    m_title->setStyleSheet(QStringLiteral("color: #6d6d72;"));
    m_title->setContentsMargins(15, 0, 15, 10);
    // An empty title is hidden rather than removed, so it stays first in the column.
    m_title->setVisible(!title.isEmpty());
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = appendButton(destructiveButtonTitle);
        // This button's own stylesheet overrides the panel's blue with red.
        m_buttons.last()->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    }
    for (const QString &other : otherButtonTitles)
        appendButton(other);
    if (!cancelButtonTitle.isEmpty())
        setCancelButtonIndex(appendButton(cancelButtonTitle));
}

QString ActionSheet::title() const
{
    return m_title->text();
}

void ActionSheet::showInView(QWidget *view)
{
    showOn(view);
}

void ActionSheet::arrange()
{
    // A widget holds only one layout, so the old one must go before a new one can be set. Deleting
    // it leaves the widgets in place.
    delete m_panel->layout();
    auto *column = new QVBoxLayout(m_panel);
    // The 10-pixel top margin is applied only while the title is visible.
    column->setContentsMargins(0, m_title->isVisible() ? 10 : 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    for (QPushButton *button : std::as_const(m_buttons))
        column->addWidget(button);
    m_panel->setFixedWidth(width());
    // With the width fixed, the panel takes its height from its contents.
    m_panel->adjustSize();
    // Example: a 667-high sheet with a 150-high panel puts the panel at y 517.
    m_panel->move(0, height() - m_panel->height());
}
