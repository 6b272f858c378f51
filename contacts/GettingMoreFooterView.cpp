/*
 * Switches a footer between a centred spinner and a grey centred label as setState steps through
 * the paged-list states, and emits stateChanged for every call.
 */
#include "contacts/GettingMoreFooterView.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/PlainLabel.h"

#include <QLabel>

GettingMoreFooterView::GettingMoreFooterView(QWidget *parent)
    : QWidget(parent)
    , m_activity(new ActivityIndicator(ActivityIndicator::Style::Gray, this))
    , m_label(new PlainLabel(Localization::text("noMore"), this))
{
    setObjectName(QStringLiteral("GettingMoreFooterView"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: rgb(142, 142, 147); background: transparent;"));
    // Both start hidden, which is how Idle looks, although no state has been set yet.
    m_label->hide();
    m_activity->hide();
}

void GettingMoreFooterView::setState(int state)
{
    m_state = state;
    switch (state) {
    case Idle:
    case HasMore:
        m_activity->hide();
        m_label->hide();
        break;
    case Loading:
        m_activity->show();
        // The spinner is started again on every switch to Loading; the other states only hide it.
        m_activity->startAnimating();
        m_label->hide();
        break;
    case NoMore:
        m_activity->hide();
        m_label->setText(Localization::text("noMore"));
        m_label->show();
        break;
    case Failed:
        m_activity->hide();
        m_label->setText(Localization::text("loadDataFailed"));
        m_label->show();
        break;
    // An unknown value is still stored and still signalled, but leaves both views as they were.
    default:
        break;
    }
    Q_EMIT stateChanged(state);
}

void GettingMoreFooterView::resizeEvent(QResizeEvent *)
{
    // The label fills the footer so its text stays centred, and the spinner keeps its size hint,
    // centred: a 320×44 footer with a 20×20 spinner puts it at (150, 12).
    m_label->setGeometry(rect());
    const QSize spinner = m_activity->sizeHint();
    m_activity->setGeometry((width() - spinner.width()) / 2, (height() - spinner.height()) / 2, spinner.width(),
                            spinner.height());
}
