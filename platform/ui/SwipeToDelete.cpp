#include "platform/ui/SwipeToDelete.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/SectionIndexBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <utility>

namespace {
// Watches the whole app while a row is open, for a press elsewhere in the list's window (a
// header above the list, the search bar); the list's own presses, its rows' included, are
// the viewport's to handle. It stands apart from the viewport's filter: installed on the app,
// that one would see the list's events before the list's other filters do.
class OutsidePresses : public QObject {
public:
    OutsidePresses(QWidget *viewport, std::function<void()> pressed, QObject *parent)
        : QObject(parent)
        , m_viewport(viewport)
        , m_pressed(std::move(pressed))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto *pressed = static_cast<QWidget *>(watched);
        if (pressed->window() == m_viewport->window() && pressed != m_viewport && !m_viewport->isAncestorOf(pressed))
            m_pressed();
        return false;
    }

private:
    QWidget *m_viewport;
    std::function<void()> m_pressed;
};
} // namespace

SwipeToDelete::SwipeToDelete(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_button(new QPushButton(Localization::text("delete"), view->viewport()))
    , m_outsidePresses(new OutsidePresses(m_viewport, [this] { hideDeleteButton(); }, this))
{
    m_button->setObjectName(QStringLiteral("SwipeDeleteButton"));
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255, 59, 48); color: white; border: none; }"));
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, [this] {
        const QModelIndex index = m_shown;
        hideDeleteButton();
        if (index.isValid() && m_commit)
            m_commit(index);
    });
    m_viewport->installEventFilter(this);
    // The button rides with its row.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &SwipeToDelete::place);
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

int SwipeToDelete::rowsEnd() const
{
    const QWidget *viewport = m_view->viewport();
    const auto *index = m_view->findChild<SectionIndexBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (index && !index->isHidden())
        return qMin(viewport->width(), index->x() - viewport->x());
    return viewport->width();
}

int SwipeToDelete::openOffset() const
{
    return m_view->viewport()->width() - rowsEnd() + kButtonWidth;
}

void SwipeToDelete::showDeleteButton(const QModelIndex &index)
{
    slide(index, openOffset());
}

void SwipeToDelete::hideDeleteButton()
{
    slide(QModelIndex(), 0);
}

void SwipeToDelete::slide(const QModelIndex &index, int offset)
{
    const bool allowed = index.isValid() && index.model() == m_view->model() && m_canDelete && m_canDelete(index);
    if (!allowed || offset <= 0) {
        release();
        m_shown = QPersistentModelIndex();
        m_offset = 0;
        for (const QMetaObject::Connection &connection : std::as_const(m_modelWatch))
            disconnect(connection);
        m_modelWatch.clear();
        m_button->hide();
        watchWindow(false);
        return;
    }
    if (index != m_shown) {
        release();
        m_shown = index;
    }
    if (m_modelWatch.isEmpty()) {
        // A row removed or moved takes its slide with it.
        const QAbstractItemModel *model = m_view->model();
        m_modelWatch = {
            connect(model, &QAbstractItemModel::rowsRemoved, this, &SwipeToDelete::place),
            connect(model, &QAbstractItemModel::rowsInserted, this, &SwipeToDelete::place),
            connect(model, &QAbstractItemModel::layoutChanged, this, &SwipeToDelete::place),
            connect(model, &QAbstractItemModel::modelReset, this, &SwipeToDelete::hideDeleteButton),
        };
    }
    m_offset = qMin(offset, openOffset());
    place();
    m_button->show();
    watchWindow(true);
}

void SwipeToDelete::watchWindow(bool watch)
{
    if (watch == m_watchingWindow)
        return;
    m_watchingWindow = watch;
    if (watch)
        qApp->installEventFilter(m_outsidePresses);
    else
        qApp->removeEventFilter(m_outsidePresses);
}

bool SwipeToDelete::follow(const QPoint &moved)
{
    if (!m_dragged && moved.manhattanLength() >= QApplication::startDragDistance()) {
        m_dragged = true;
        m_swiped = moved.x() < 0 && qAbs(moved.x()) > 2 * qAbs(moved.y());
    }
    // The row follows the finger, up to open.
    if (m_swiped)
        slide(m_pressedIndex, -moved.x());
    return m_swiped;
}

void SwipeToDelete::release()
{
    // Let go of first: its move back, seen here, must not slide it again.
    QWidget *row = std::exchange(m_row, nullptr);
    if (!row)
        return;
    row->removeEventFilter(this);
    if (m_shown.isValid() && m_view->indexWidget(m_shown) == row)
        row->move(m_view->visualRect(m_shown).topLeft());
}

void SwipeToDelete::place()
{
    if (!m_shown.isValid()) {
        if (m_offset > 0 || m_button->isVisible())
            hideDeleteButton();
        return;
    }
    const QRect row = m_view->visualRect(m_shown);
    m_button->setGeometry(rowsEnd() - kButtonWidth, row.top(), kButtonWidth, row.height());
    QWidget *widget = m_view->indexWidget(m_shown);
    if (widget != m_row) {
        release();
        m_row = widget;
        if (m_row)
            m_row->installEventFilter(this);
    }
    // Under the row, which uncovers it as it slides.
    if (m_row)
        m_button->stackUnder(m_row);
    else
        m_button->lower();
    if (m_row)
        m_row->move(row.left() - m_offset, row.top());
}

bool SwipeToDelete::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row) {
        // The view puts its row widgets back in place when it lays them out: the slid one
        // stays slid.
        if (event->type() == QEvent::Move && m_shown.isValid()
            && m_row->pos() != m_view->visualRect(m_shown).topLeft() - QPoint(m_offset, 0))
            place();
        return false;
    }
    // Only touches and resizes of the viewport are looked at: other events also come while
    // the list is being taken down.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = m_viewport->mapFromGlobal(mouse->globalPosition().toPoint());
        if (m_shown.isValid()) {
            // A touch elsewhere while the button shows only puts the row back.
            if (!m_button->geometry().contains(at)) {
                hideDeleteButton();
                return true;
            }
            return false;
        }
        m_pressed = mouse->button() == Qt::LeftButton;
        m_dragged = false;
        m_swiped = false;
        m_pressedAt = at;
        m_pressedIndex = m_view->indexAt(at);
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (follow(m_viewport->mapFromGlobal(mouse->globalPosition().toPoint()) - m_pressedAt))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressed)
            break;
        m_pressed = false;
        // A list that scrolls by drag may hand the press on only with its release, the moves
        // between them held back: the release alone tells how far the finger went.
        auto *mouse = static_cast<QMouseEvent *>(event);
        follow(m_viewport->mapFromGlobal(mouse->globalPosition().toPoint()) - m_pressedAt);
        if (m_swiped) {
            // Let go, the row opens; brought back short of the swipe's distance, it closes.
            if (m_offset >= kSwipeDistance)
                showDeleteButton(m_pressedIndex);
            else
                hideDeleteButton();
        }
        // A drag, whatever became of it, is no tap on the row.
        const bool dragged = m_dragged;
        m_dragged = false;
        m_swiped = false;
        return dragged;
    }
    case QEvent::Resize:
        place();
        break;
    default:
        break;
    }
    return false;
}
