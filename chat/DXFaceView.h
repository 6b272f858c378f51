#pragma once

#include "chat/FacialViewDelegate.h"

#include <QPointer>
#include <QWidget>

#include <concepts>

class FacialView;

// The face panel under the input bar's strip: the face grid, passing its taps on to the bar.
class DXFaceView : public QWidget, public FacialViewDelegate {
    Q_OBJECT
public:
    explicit DXFaceView(const QRect &frame, QWidget *parent = nullptr);

    template<typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, DXFaceDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    // YES when `text` is one of the grid's faces.
    bool stringIsFace(const QString &text) const;
    FacialView *facialView() const { return m_facialView; }

    void selectedFacialView(const QString &face) override;
    void deleteSelected(const QString &text) override;
    void sendFace() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    DXFaceDelegate *delegate() const { return m_delegateLifetime ? m_delegate : nullptr; }

    FacialView *m_facialView;
    QPointer<QObject> m_delegateLifetime;
    DXFaceDelegate *m_delegate = nullptr;
};
