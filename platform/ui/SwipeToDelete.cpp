#include "platform/ui/SwipeToDelete.h"

#include "platform/foundation/Localization.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

SwipeToDelete::SwipeToDelete(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
    , m_button(new QPushButton(Localization::text("delete"), view->viewport()))
{
    m_button->setObjectName(QStringLiteral("SwipeDeleteButton"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255, 59, 48); color: white; border: none; }"));
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, [this] {
        const QModelIndex index = m_shown;
        hideDeleteButton();
        if (index.isValid() && m_commit)
            m_commit(index);
    });
    view->viewport()->installEventFilter(this);
    // The button rides with its row.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &SwipeToDelete::placeButton);
}

void SwipeToDelete::setCanDelete(std::function<bool(const QModelIndex &)> canDelete)
{
    m_canDelete = std::move(canDelete);
}

void SwipeToDelete::setCommit(std::function<void(const QModelIndex &)> commit)
{
    m_commit = std::move(commit);
}

void SwipeToDelete::setButtonTitle(const QString &title)
{
    m_button->setText(title);
}

void SwipeToDelete::showDeleteButton(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != m_view->model() || !m_canDelete || !m_canDelete(index)) {
        hideDeleteButton();
        return;
    }
    m_shown = index;
    placeButton();
    m_button->show();
    m_button->raise();
}

void SwipeToDelete::hideDeleteButton()
{
    m_shown = QPersistentModelIndex();
    m_button->hide();
}

void SwipeToDelete::placeButton()
{
    if (!m_shown.isValid()) {
        m_button->hide();
        return;
    }
    const QRect row = m_view->visualRect(m_shown);
    const int right = m_view->viewport()->width();
    m_button->setGeometry(right - kButtonWidth, row.top(), kButtonWidth, row.height());
}

bool SwipeToDelete::eventFilter(QObject *, QEvent *event)
{
    // Only touches and resizes are looked at: other events also come while the list is being
    // taken down.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = m_view->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
        if (m_shown.isValid()) {
            // A touch elsewhere while the button shows only puts the row back.
            if (!m_button->geometry().contains(at)) {
                hideDeleteButton();
                return true;
            }
            return false;
        }
        m_pressed = mouse->button() == Qt::LeftButton;
        m_swiped = false;
        m_pressedAt = at;
        m_pressedIndex = m_view->indexAt(at);
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint moved = m_view->viewport()->mapFromGlobal(mouse->globalPosition().toPoint()) - m_pressedAt;
        if (!m_swiped && -moved.x() >= kSwipeDistance && qAbs(moved.x()) > 2 * qAbs(moved.y()))
            m_swiped = true;
        if (m_swiped)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            break;
        m_pressed = false;
        if (m_swiped) {
            m_swiped = false;
            showDeleteButton(m_pressedIndex);
            return true;
        }
        break;
    }
    case QEvent::Resize:
        placeButton();
        break;
    default:
        break;
    }
    return false;
}
