#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class ControlButton;
class FacialViewDelegate;

// The grid of the 35 faces, 8 columns by 5 rows, with the send button and the delete key
// (tag 10000) in the last row.
class FacialView : public QWidget {
    Q_OBJECT
public:
    explicit FacialView(QWidget *parent = nullptr);

    static constexpr int DeleteKeyTag = 10000;

    QStringList faces() const { return m_faces; }
    // Not owned.
    void setDelegate(FacialViewDelegate *delegate) { m_delegate = delegate; }

    // Builds the grid for the view's size; both arguments are unused.
    void loadFacialView(int page, const QSize &size);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;

    void selected(int tag);
    void layoutGrid();

    QStringList m_faces;
    ControlButton *m_deleteKey = nullptr;
    ControlButton *m_sendButton = nullptr;
    QList<ControlButton *> m_faceButtons;
    FacialViewDelegate *m_delegate = nullptr;
};
