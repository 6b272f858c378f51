/*
 * Lists one folder's subfolders and matching media files as a flat list model and builds tile
 * thumbnails on demand. setFolder reads the folder on a worker thread and replaces the rows when
 * the latest read finishes; data() requests a thumbnail the first time a tile's decoration is
 * asked for, and the results go into a cache bounded by memory cost. A shared alive flag lets
 * worker tasks skip their work once the model is destroyed. Chosen paths are kept in order, and
 * paths found unreadable are remembered and dropped from the choice.
 */
#include "core/MediaFolderModel.h"

#include "platform/media/VideoFirstFrame.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
// A thumbnail `side` pixels on its short side, upright; null for a file that gives none.
QImage makeThumbnail(const QString &path, bool movie, int side)
{
    QImage picture;
    if (movie) {
        picture = VideoFirstFrame::read({path}, 4 * side);
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Expanding keeps the short side at `side`: a 4000×2000 picture with side 200 is decoded
        // at 400×200.
        if (size.isValid() && qMin(size.width(), size.height()) > side)
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
        picture = reader.read();
    }
    // Catches what decoding did not shrink, such as movie frames or files of unknown size; a
    // picture at or below `side` on its short side is returned as is.
    if (picture.isNull() || qMin(picture.width(), picture.height()) <= side)
        return picture;
    return picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}
} // namespace

namespace {
// What the thumbnails may take, in kilobytes.
constexpr int kThumbnailMemory = 48 * 1024;
} // namespace

MediaFolderModel::MediaFolderModel(const QStringList &photoPatterns, const QStringList &moviePatterns, int side, QObject *parent)
    : QAbstractListModel(parent)
    , m_photoPatterns(photoPatterns)
    , m_moviePatterns(moviePatterns)
    , m_side(side)
    , m_thumbnails(kThumbnailMemory)
{
}

// Tasks still queued see the flag through their shared pointer and return empty results instead of
// reading files.
MediaFolderModel::~MediaFolderModel()
{
    *m_alive = false;
}

QList<MediaFolderModel::Entry> MediaFolderModel::read(const QString &folder, const QStringList &photoPatterns,
                                                      const QStringList &moviePatterns)
{
    QList<Entry> entries;
    QDir dir(folder);
    // Chinese collation in numeric mode sorts "图2" before "图10"; folders come first by name, then
    // files by modification time.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
    std::sort(folders.begin(), folders.end(),
              [&collator](const QFileInfo &a, const QFileInfo &b) { return collator.compare(a.fileName(), b.fileName()) < 0; });
    for (const QFileInfo &info : std::as_const(folders))
        entries.append(Entry{info.absoluteFilePath(), info.fileName(), true, false});
    // QDir matches name filters in either case unless told otherwise.
    const QFileInfoList files = dir.entryInfoList(photoPatterns + moviePatterns, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo &info : files) {
        // Whether an entry is a movie is decided by its lowercased suffix against the movie
        // patterns.
        const bool movie = moviePatterns.contains(QStringLiteral("*.") + info.suffix().toLower());
        entries.append(Entry{info.absoluteFilePath(), info.fileName(), false, movie});
    }
    return entries;
}

void MediaFolderModel::setFolder(const QString &folder)
{
    // Each call bumps the generation; a read for an earlier folder that finishes after a later
    // call sees a different number and is discarded.
    const int generation = ++m_generation;
    m_folder = folder;
    m_loading = true;
    // The old rows are cleared at once, so the previous folder's tiles vanish while the new one is
    // read.
    beginResetModel();
    m_entries.clear();
    endResetModel();
    const std::shared_ptr<std::atomic_bool> alive = m_alive;
    auto *watcher = new QFutureWatcher<QList<Entry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_loading = false;
        beginResetModel();
        m_entries = watcher->result();
        endResetModel();
        Q_EMIT loaded();
    });
    // The patterns are copied into the task, and the alive flag is checked before any reading
    // starts.
    watcher->setFuture(QtConcurrent::run([folder, photos = m_photoPatterns, movies = m_moviePatterns, alive] {
        return *alive ? read(folder, photos, movies) : QList<Entry>();
    }));
}

void MediaFolderModel::setChosen(const QStringList &paths)
{
    // An unreadable file cannot be chosen: it would be dropped at the end without a word.
    QStringList readable = paths;
    // An unchanged list after filtering emits nothing; otherwise every row's chosen order is
    // refreshed, since one change can shift the numbers of all the others.
    readable.removeIf([this](const QString &path) { return m_unreadable.contains(path); });
    if (readable == m_chosen)
        return;
    m_chosen = readable;
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {ChosenOrderRole});
    Q_EMIT chosenChanged();
}

void MediaFolderModel::markUnreadable(const QStringList &paths)
{
    for (const QString &path : paths) {
        m_unreadable.insert(path);
        m_thumbnails.remove(path);
        tileChanged(path);
    }
    // Re-applies the current choice so the newly unreadable paths are removed from it.
    setChosen(m_chosen);
}

void MediaFolderModel::tileChanged(const QString &path)
{
    // A folder lists each path once.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).path == path) {
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, IsUnreadableRole});
            return;
        }
    }
}

int MediaFolderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MediaFolderModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.name;
    case Qt::DecorationRole: {
        if (entry.folder || m_unreadable.contains(entry.path))
            return {};
        if (const QImage *made = m_thumbnails.object(entry.path))
            return *made;
        // The tile shows nothing for now; tileChanged refreshes it when the thumbnail arrives.
        requestThumbnail(entry);
        return {};
    }
    case PathRole:
        return entry.path;
    case IsFolderRole:
        return entry.folder;
    case IsMovieRole:
        return entry.movie;
    case IsUnreadableRole:
        return m_unreadable.contains(entry.path);
    case ChosenOrderRole:
        // The chosen order is 1-based, and 0 for a path that is not chosen, since indexOf gives
        // -1.
        return int(m_chosen.indexOf(entry.path)) + 1;
    default:
        return {};
    }
}

void MediaFolderModel::requestThumbnail(const Entry &entry) const
{
    // A tile repainted before its thumbnail arrives would ask again; pending paths are requested
    // once.
    if (m_pending.contains(entry.path))
        return;
    m_pending.insert(entry.path);
    const std::shared_ptr<std::atomic_bool> alive = m_alive;
    // data() is const, but the watcher needs the model as parent and receiver for the result.
    auto *self = const_cast<MediaFolderModel *>(this);
    auto *watcher = new QFutureWatcher<QImage>(self);
    connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, path = entry.path] {
        watcher->deleteLater();
        self->thumbnailMade(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path = entry.path, movie = entry.movie, side = m_side, alive] {
        return *alive ? makeThumbnail(path, movie, side) : QImage();
    }));
}

void MediaFolderModel::thumbnailMade(const QString &path, const QImage &thumbnail)
{
    m_pending.remove(path);
    // A file that yields no thumbnail is marked unreadable, and the model signals when it had
    // already been chosen.
    if (thumbnail.isNull()) {
        // Marked before its thumbnail came, it loses its mark.
        const bool wasChosen = m_chosen.contains(path);
        markUnreadable({path});
        if (wasChosen)
            Q_EMIT chosenUnreadable();
        return;
    }
    // The cost is the image's size in kilobytes, at least 1: a 320,000-byte thumbnail costs 312.
    // The cache takes the new copy.
    m_thumbnails.insert(path, new QImage(thumbnail), qMax(1, int(thumbnail.sizeInBytes() / 1024)));
    tileChanged(path);
}
