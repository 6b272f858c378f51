#pragma once

#include <QStringList>
#include <QWidget>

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

private:
    void selected(int tag);

    QStringList m_faces;
    FacialViewDelegate *m_delegate = nullptr;
};
