#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>

// The pictures (or movies) of one folder and the folders inside it, for a chooser's grid:
// folders first by name, then the files newest first. The folder is read off the UI thread,
// and so is each file's thumbnail (a picture scaled down, a movie's first frame), made when
// a view first asks for it; work still running when the model goes is dropped.
class MediaFolderModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        IsFolderRole,
        IsMovieRole,
        // Whether the thumbnail could not be made (an unreadable file).
        IsUnreadableRole,
        // 1 for the first chosen file, 2 for the second...; 0 for the others.
        ChosenOrderRole,
    };

    // The files shown: pictures and movies by their names' patterns ("*.jpg" and the like,
    // matched in either case). Thumbnails are made `side` pixels on their short side.
    MediaFolderModel(const QStringList &photoPatterns, const QStringList &moviePatterns, int side, QObject *parent = nullptr);
    ~MediaFolderModel() override;

    QString folder() const { return m_folder; }
    // Reads `folder`; the rows are replaced once it has been read.
    void setFolder(const QString &folder);
    bool isLoading() const { return m_loading; }

    // The files chosen, in the order they were chosen (they stay chosen in other folders).
    QStringList chosen() const { return m_chosen; }
    // Unreadable files are left out.
    void setChosen(const QStringList &paths);
    // Files found unreadable (their thumbnail, or reading them whole, failed): their tiles say
    // so and they are chosen no longer.
    void markUnreadable(const QStringList &paths);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // The folder has been read (also when it could not be).
    void loaded();
    void chosenChanged();
    // A chosen file turned out unreadable when its thumbnail was made, and was unchosen.
    void chosenUnreadable();

private:
    struct Entry {
        QString path;
        QString name;
        bool folder = false;
        bool movie = false;
    };
    static QList<Entry> read(const QString &folder, const QStringList &photoPatterns, const QStringList &moviePatterns);
    void requestThumbnail(const Entry &entry) const;
    void thumbnailMade(const QString &path, const QImage &thumbnail);
    // The tile of `path`, where this folder shows it, looks different now.
    void tileChanged(const QString &path);

    QStringList m_photoPatterns;
    QStringList m_moviePatterns;
    int m_side;
    QString m_folder;
    QList<Entry> m_entries;
    QStringList m_chosen;
    bool m_loading = false;
    // Which reading of a folder the rows wait for: an older one's result is dropped.
    int m_generation = 0;
    // Thumbnails made, by path, as many as some tens of megabytes hold; one let go is made
    // again when it is shown again.
    mutable QCache<QString, QImage> m_thumbnails;
    // Thumbnails being made, and files that gave none.
    mutable QSet<QString> m_pending;
    QSet<QString> m_unreadable;
    // Cleared as the model goes: work queued by then is not started.
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
};
