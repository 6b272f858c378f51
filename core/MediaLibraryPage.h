#pragma once

#include "platform/ui/ViewController.h"

#include <QStandardPaths>
#include <QStringList>

class FileChooser;
class MediaFolderModel;
class QLabel;
class QListView;
class QPushButton;
class QWidget;

// The photo (or movie) chooser's page inside the app's window: the pictures of a folder as a
// grid of thumbnails, its folders among them, with the pictures folder and the desktop's other
// usual places a tap away (and, where the desktop portal answers, its own chooser as "其他位置").
// It opens on the folder the member last chose from. A tap on a picture chooses it; where
// several may be chosen, taps mark them in order and "完成" hands them over; a file that cannot
// be read takes no mark. It tells `chosen`; the page itself never closes.
class MediaLibraryPage : public ViewController {
    Q_OBJECT
public:
    enum class Kind { Photos, Movies };
    struct Place {
        QString title;
        QString path;
    };

    MediaLibraryPage(Kind kind, const QStringList &photoPatterns, const QStringList &moviePatterns, int maximumCount,
                     QObject *parent = nullptr);

    // The places offered above the grid, the pictures (or movies) folder first; each exists.
    QList<Place> places() const;
    // Where the page opens: the folder last chosen from while it exists, else the first place.
    QString startFolder() const;
    QString folder() const;
    // Shows `folder`'s pictures.
    void openFolder(const QString &folder);

    // What the member is told of a file that cannot be read.
    static QString unreadableNote();

    QListView *grid() const { return m_grid; }
    MediaFolderModel *model() const { return m_model; }
    QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void chosen(const QStringList &paths);

protected:
    void viewDidLoad() override;

private:
    void tapped(const QModelIndex &index);
    // The desktop portal's chooser, offered beside the places where it answers.
    void offerPortal();
    void openPortal();
    void choose(const QStringList &paths);
    void showFolder();
    void showChosen();
    QString lastFolderKey() const;

    Kind m_kind;
    QStringList m_photoPatterns;
    QStringList m_moviePatterns;
    int m_maximumCount;
    MediaFolderModel *m_model;
    // The view's parts, made with it.
    QListView *m_grid = nullptr;
    QWidget *m_placeBar = nullptr;
    QPushButton *m_up = nullptr;
    QLabel *m_where = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_done = nullptr;
    FileChooser *m_portal = nullptr;
};
