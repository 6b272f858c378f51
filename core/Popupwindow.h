#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>

class DimmingView;

// The app's one pop-up host: a screen puts a small view of its own (a date-picker box) over
// the dimmed window, and a touch that reaches the host outside the view's controls closes it:
//     Popupwindow::shareInstance()->setShowContentView(box);
//     ... the box's buttons read the date, then Popupwindow::shareInstance()->hide();
// The host owns what it shows; content it replaces is deleted.
class Popupwindow : public QObject {
    Q_OBJECT
public:
    static Popupwindow *shareInstance();

    Popupwindow();
    ~Popupwindow() override;

    // Shows `view` as it is (its frame and look are the caller's) on the dimmed window.
    // No view changes nothing.
    Popupwindow *setShowContentView(QWidget *view);
    Popupwindow *hide();
    bool isShown() const { return m_isShown; }

    // The drop-down form: `setContentView` puts `view` on a white backing, `show` hangs the
    // host under `anchor` down to the bottom of the window.
    Popupwindow *setContentView(QWidget *view);
    Popupwindow *show(QWidget *anchor);
    // Sum of the bottom edges of the host's views.
    int computeContentHeightByChilds() const;

    QLabel *backLab() const { return m_backLab; }
    // The host layer (the whole window when shown with setShowContentView).
    QWidget *view() const;

private:
    // Drops every view on the host except `keep`.
    void removeSubviews(QWidget *keep);

    QPointer<DimmingView> m_view;
    QPointer<QLabel> m_backLab;
    bool m_isShown = false;
};
