/*
 * Wraps a FacialView grid in a 5-pixel margin, loads it once at a 30×30 size and becomes its
 * delegate. Each grid event is forwarded to the bar-side delegate and is dropped once that
 * delegate object is destroyed; a delete arrives there as selectedFacialView with the flag true.
 */
#include "chat/DXFaceView.h"

#include "chat/FacialView.h"

DXFaceView::DXFaceView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_facialView(new FacialView(this))
{
    setGeometry(frame);
    m_facialView->setGeometry(5, 5, frame.width() - 10, frame.height() - 10);
    m_facialView->loadFacialView(1, QSize(30, 30));
    m_facialView->setDelegate(this);
}

void DXFaceView::resizeEvent(QResizeEvent *)
{
    m_facialView->setGeometry(5, 5, width() - 10, height() - 10);
}

bool DXFaceView::stringIsFace(const QString &text) const
{
    return m_facialView->faces().contains(text);
}

void DXFaceView::selectedFacialView(const QString &face)
{
    if (auto *d = delegate())
        d->selectedFacialView(face, false);
}

void DXFaceView::deleteSelected(const QString &text)
{
    if (auto *d = delegate())
        d->selectedFacialView(text, true);
}

void DXFaceView::sendFace()
{
    if (auto *d = delegate())
        d->sendFace();
}
