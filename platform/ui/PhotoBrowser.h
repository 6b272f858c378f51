#pragma once

#include "platform/ui/PhotoBrowserDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <concepts>

class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;

// Full-screen photos, one page each: swiped or stepped with the arrows, a caption under the
// photo, "i / n" as the title, and optionally a delete or an action button that report the page
// shown to the delegate. Pushed on a navigation stack, or presented in one.
//     auto *browser = new PhotoBrowser;
//     browser->setDelegate(this);
//     browser->setDisplayDeleteButton(true);
//     navigationController()->pushViewController(browser, false);
class PhotoBrowser : public ViewController {
    Q_OBJECT
public:
    explicit PhotoBrowser(QObject *parent = nullptr);

    // The photos come from `delegate` while it lives.
    template <typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, PhotoBrowserDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
        reloadData();
    }

    void setDisplayActionButton(bool display) { m_actionButton = display; refreshControls(); }
    void setDisplayDeleteButton(bool display) { m_deleteButton = display; refreshControls(); }
    void setDisplayNavArrows(bool display) { m_navArrows = display; refreshControls(); }
    // A vertical swipe closes the browser.
    void setEnableSwipeToDismiss(bool enable) { m_swipeToDismiss = enable; }
    // Fill the screen instead of fitting the whole photo, for a photo of nearly the screen's
    // shape (at most a sliver is cut off); a double click shows the whole photo and back.
    void setZoomPhotosToFill(bool fill);
    // A "网格" button that shows every photo as a thumbnail; a thumbnail tapped shows its photo.
    void setEnableGrid(bool enable) { m_enableGrid = enable; refreshControls(); }
    // Open on the grid rather than on a photo (with the grid enabled).
    void setStartOnGrid(bool start) { m_startOnGrid = start; }
    void showGrid();
    bool isShowingGrid() const;
    // When off, a tap on the photo hides and shows the caption and the buttons.
    void setAlwaysShowControls(bool always) { m_alwaysShowControls = always; refreshControls(); }

    // Kept within the photos.
    void setCurrentPhotoIndex(int index);
    int currentIndex() const { return m_current; }
    int numberOfPhotos() const { return m_count; }
    // Asks the delegate again; the page shown stays where it can.
    void reloadData();
    void showNextPhoto();
    void showPreviousPhoto();
    // Pops the browser off its stack, or dismisses what presents it. Esc does it too, and
    // "完成" on the bar of a stack presented with the browser first.
    void close();
    // What the action button offers unless the delegate answers it: to save the photo into the
    // desktop's pictures folder or to copy it.
    void showPhotoActions(int index);

    // What the page shows, for tests and the screen tour.
    QLabel *photoView() const { return m_photoView; }
    QString caption() const;
    bool controlsVisible() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPhoto();
    void refreshControls();
    void deleteTapped();
    void actionTapped();
    QImage photoImage(int index) const;
    void savePhoto(const QImage &image);
    void swiped(const QPoint &delta);
    void gridTapped();
    void leaveGrid(int index);

    QPointer<QObject> m_delegateLifetime;
    PhotoBrowserDelegate *m_delegate = nullptr;
    int m_count = 0;
    int m_current = 0;
    bool m_actionButton = false;
    bool m_deleteButton = false;
    bool m_navArrows = true;
    bool m_swipeToDismiss = false;
    bool m_zoomToFill = false;
    bool m_alwaysShowControls = false;
    bool m_enableGrid = false;
    bool m_startOnGrid = false;
    bool m_controlsHidden = false;
    QPoint m_pressPoint;
    bool m_pressed = false;

    QLabel *m_photoView = nullptr;
    QLabel *m_caption = nullptr;
    QWidget *m_toolbar = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_delete = nullptr;
    QToolButton *m_action = nullptr;
    QToolButton *m_gridButton = nullptr;
    QScrollArea *m_grid = nullptr;
};
