/*
 * Builds and drives the chooser page's view. The view holds a bar of place buttons, a row with the
 * up button and the folder's path, a grid of tiles fed by MediaFolderModel and drawn by
 * TileDelegate, and, when more than one file may be chosen, a bar with the count and a done
 * button. Taps on the grid go to tapped, which opens a folder or edits the model's chosen list.
 * openFolder hands a folder to the model and, once the view exists, updates the bar and path
 * through showFolder. choose stores the folder and emits chosen, also for files picked with the
 * portal's chooser.
 */
#include "core/MediaLibraryPage.h"

#include "core/AppColours.h"
#include "core/FormStyle.h"
#include "core/MediaFolderModel.h"
#include "core/WidthWatcher.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TouchScrolling.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr int kGridColumns = 4;
// Heights of the place bar, the path row and the done bar; the place buttons and the up button
// take the same heights as their bars, so their whole strip can be tapped.
constexpr int kGridPlaceBarHeight = 44;
constexpr int kGridPathRowHeight = 36;
constexpr int kGridDoneBarHeight = 50;
const QColor kTileGreen(0x00, 0x9e, 0x6f);
const QColor kTileText(0x45, 0x45, 0x45);

// One tile of the grid: a folder as a folder with its name, a file as its thumbnail filling
// the square (a movie with a play mark), a chosen one with its number in a green circle.
class TileDelegate : public QStyledItemDelegate {
public:
    // `marks` decides whether unchosen files get an empty circle to tap; the page passes true only
    // when more than one file may be chosen.
    TileDelegate(bool marks, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_marks(marks)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Saved and restored around the tile, so the pens, brushes, fonts and hints the helpers
        // set do not reach the next item painted.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel in on each side leaves a two-pixel gap between neighbouring tiles, because the
        // grid's spacing is zero.
        const QRect tile = option.rect.adjusted(1, 1, -1, -1);
        if (index.data(MediaFolderModel::IsFolderRole).toBool())
            paintFolder(painter, tile, index.data(Qt::DisplayRole).toString());
        else
            paintFile(painter, tile, index);
        painter->restore();
    }

    // Every tile reports the same size, set by the page from the viewport's width; the grid uses
    // uniform item sizes, so this one value lays out all tiles.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_size; }
    void setSize(const QSize &size) { m_size = size; }

private:
    static void paintFolder(QPainter *painter, const QRect &tile, const QString &name)
    {
        painter->fillRect(tile, QColor(0xf4, 0xf4, 0xf4));
        // With a 100-pixel tile the folder body is 55 wide, h is 41 (55*3/4 in integers), the body
        // itself is 35 high, and the tab above it is 22 wide and 13 high.
        const int w = tile.width() * 11 / 20;
        const int h = w * 3 / 4;
        const QRect body(tile.center().x() - w / 2, tile.top() + tile.height() / 5 + h / 6, w, h - h / 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xe8, 0xb8, 0x3c));
        painter->drawRoundedRect(QRect(body.left(), body.top() - h / 6, w * 2 / 5, h / 3), 2, 2);
        painter->setBrush(QColor(0xf5, 0xc8, 0x4c));
        painter->drawRoundedRect(body, 3, 3);
        painter->setFont(TextLayout::systemFont(12));
        painter->setPen(kTileText);
        // The caption fills the room under the body, 4 pixels in from each side, and the name is
        // elided in the middle so its start and end both stay visible.
        const QRect caption(tile.left() + 4, body.bottom() + 4, tile.width() - 8, tile.bottom() - body.bottom() - 6);
        painter->drawText(caption, Qt::AlignHCenter | Qt::AlignTop,
                          painter->fontMetrics().elidedText(name, Qt::ElideMiddle, caption.width()));
    }

    void paintFile(QPainter *painter, const QRect &tile, const QModelIndex &index) const
    {
        painter->fillRect(tile, QColor(0xdd, 0xdd, 0xdd));
        // When DecorationRole yields no image, the grey fill shows alone, with the unreadable note
        // on it if the model marks the file so.
        const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
        if (!thumbnail.isNull()) {
            // The middle of the picture fills the square.
            const QSizeF shown = QSizeF(thumbnail.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            // The source rectangle is in thumbnail pixels. Take a 200x100 thumbnail in a 100x100
            // tile: it expands to 200x100, so the source is x 50, y 0, width 100, height 100,
            // which is its middle square.
            const QRectF source((shown.width() - tile.width()) / 2 * thumbnail.width() / shown.width(),
                                (shown.height() - tile.height()) / 2 * thumbnail.height() / shown.height(),
                                tile.width() * thumbnail.width() / shown.width(), tile.height() * thumbnail.height() / shown.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QRectF(tile), thumbnail, source);
        } else if (index.data(MediaFolderModel::IsUnreadableRole).toBool()) {
            painter->setFont(TextLayout::systemFont(12));
            painter->setPen(kTileText);
            painter->drawText(tile, Qt::AlignCenter, QStringLiteral("无法读取"));
        }
        if (index.data(MediaFolderModel::IsMovieRole).toBool()) {
            // The play badge is a 20-pixel translucent circle, 6 pixels in from the bottom-left
            // corner, with a white triangle drawn inside it.
            const QRectF badge(tile.left() + 6, tile.bottom() - 26, 20, 20);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0, 0, 0, 140));
            painter->drawEllipse(badge);
            QPainterPath play;
            play.moveTo(badge.left() + 8, badge.top() + 5);
            play.lineTo(badge.left() + 15, badge.center().y());
            play.lineTo(badge.left() + 8, badge.bottom() - 5);
            play.closeSubpath();
            painter->fillPath(play, Qt::white);
        }
        const int order = index.data(MediaFolderModel::ChosenOrderRole).toInt();
        // An unreadable file offers no mark to take.
        if ((!m_marks || index.data(MediaFolderModel::IsUnreadableRole).toBool()) && order == 0)
            return;
        // The circle sits 5 pixels in from the top-right corner: numbered on green for a chosen
        // file, empty and translucent for an unchosen one.
        const QRectF mark(tile.right() - 27, tile.top() + 5, 22, 22);
        if (order > 0) {
            painter->setPen(QPen(kTileGreen, 3));
            painter->setBrush(Qt::NoBrush);
            // The rectangle is inset by half the 3-pixel pen, so the green frame lies wholly
            // inside the tile.
            painter->drawRect(QRectF(tile).adjusted(1.5, 1.5, -1.5, -1.5));
            painter->setPen(QPen(Qt::white, 1.5));
            painter->setBrush(kTileGreen);
            painter->drawEllipse(mark);
            painter->setFont(TextLayout::systemFont(13, true));
            painter->setPen(Qt::white);
            painter->drawText(mark, Qt::AlignCenter, QString::number(order));
        } else {
            painter->setPen(QPen(Qt::white, 1.5));
            painter->setBrush(QColor(0, 0, 0, 60));
            painter->drawEllipse(mark);
        }
    }

    bool m_marks;
    QSize m_size;
};

// A borderless button in the 15-point system font, shared by the place bar, the up button and the
// portal button.
QPushButton *flatButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(TextLayout::systemFont(15));
    return button;
}
} // namespace

// A maximumCount below 1 is raised to 1, so a page always allows at least one choice. The model is
// made here, before the view, so openFolder can be called before viewDidLoad.
MediaLibraryPage::MediaLibraryPage(Kind kind, const QStringList &photoPatterns, const QStringList &moviePatterns,
                                   int maximumCount, QObject *parent)
    : ViewController(parent)
    , m_kind(kind)
    , m_photoPatterns(photoPatterns)
    , m_moviePatterns(moviePatterns)
    , m_maximumCount(qMax(1, maximumCount))
    // Thumbnails for the tiles of a phone-wide grid, sharp on a screen of twice the density.
    , m_model(new MediaFolderModel(photoPatterns, moviePatterns, 2 * 375 / kGridColumns, this))
{
    setTitle(kind == Kind::Movies ? QStringLiteral("视频") : QStringLiteral("照片"));
}

QList<MediaLibraryPage::Place> MediaLibraryPage::places() const
{
    // The kind's own folder comes first, then the desktop, downloads and home; this order fixes
    // the order of the buttons and the place startFolder falls back to.
    const QList<std::pair<QString, QStandardPaths::StandardLocation>> wanted{
        {m_kind == Kind::Movies ? QStringLiteral("视频") : QStringLiteral("图片"),
         m_kind == Kind::Movies ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation},
        {QStringLiteral("桌面"), QStandardPaths::DesktopLocation},
        {QStringLiteral("下载"), QStandardPaths::DownloadLocation},
        {QStringLiteral("主文件夹"), QStandardPaths::HomeLocation},
    };
    QList<Place> found;
    QStringList paths;
    for (const auto &[title, location] : wanted) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        // Places the platform does not report, that are not directories, or that match an earlier
        // place after cleaning are skipped. For example, if the desktop location is the home
        // folder, home is offered once, under the desktop's title.
        if (path.isEmpty() || !QFileInfo(path).isDir() || paths.contains(path))
            continue;
        paths.append(path);
        found.append({title, path});
    }
    return found;
}

QString MediaLibraryPage::lastFolderKey() const
{
    // Photos and movies have separate keys, so each kind of page remembers its own folder.
    return m_kind == Kind::Movies ? QStringLiteral("ImagePickerMovieFolder") : QStringLiteral("ImagePickerPhotoFolder");
}

QString MediaLibraryPage::startFolder() const
{
    const QString last = UserDefaults::standardUserDefaults()->stringForKey(lastFolderKey());
    // A stored folder that no longer exists falls through to the first place; with no places at
    // all, the home path is used.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QList<Place> offered = places();
    return offered.isEmpty() ? QDir::homePath() : offered.first().path;
}

QString MediaLibraryPage::folder() const
{
    return m_model->folder();
}

// The column holds the place bar, path row, divider, grid and the optional done bar. openFolder
// comes last because showFolder uses m_up, m_where, m_grid, m_empty and the place buttons.
void MediaLibraryPage::viewDidLoad()
{
    QWidget *root = view();
    FormStyle::setBackground(root, Qt::white);

    auto *placeBar = new QWidget(root);
    m_placeBar = placeBar;
    placeBar->setObjectName(QStringLiteral("placeBar"));
    placeBar->setFixedHeight(kGridPlaceBarHeight);
    FormStyle::setBackground(placeBar, QColor(0xf7, 0xf7, 0xf7));
    auto *placeRow = new QHBoxLayout(placeBar);
    placeRow->setContentsMargins(4, 0, 4, 0);
    placeRow->setSpacing(0);
    for (const Place &place : places()) {
        QPushButton *button = flatButton(place.title, placeBar);
        // The button keeps its path as a property, so showFolder can find and light the button of
        // the current folder.
        button->setProperty("place", place.path);
        button->setMinimumHeight(kGridPlaceBarHeight);
        connect(button, &QPushButton::clicked, this, [this, path = place.path] { openFolder(path); });
        placeRow->addWidget(button, 1);
    }

    auto *pathRow = new QWidget(root);
    pathRow->setFixedHeight(kGridPathRowHeight);
    auto *pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(4, 0, 12, 0);
    pathLayout->setSpacing(4);
    m_up = flatButton(QStringLiteral("‹ 上一级"), pathRow);
    m_up->setObjectName(QStringLiteral("upButton"));
    m_up->setStyleSheet(QStringLiteral("QPushButton { color: #009e6f; padding: 0 8px; border: none; }"
                                       " QPushButton:disabled { color: #b5b5b5; }"));
    m_up->setMinimumHeight(kGridPathRowHeight);
    // cdUp fails at the filesystem root, and then nothing is opened; showFolder also disables the
    // button there.
    connect(m_up, &QPushButton::clicked, this, [this] {
        QDir up(folder());
        if (up.cdUp())
            openFolder(up.absolutePath());
    });
    // Elided from the left, so the end of the path (the folder being shown) stays visible.
    auto *where = new ElidingLabel(pathRow);
    where->setObjectName(QStringLiteral("folderLabel"));
    where->setElideMode(Qt::ElideLeft);
    where->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    where->setFont(TextLayout::systemFont(13));
    FormStyle::setTextColor(where, AppColours::secondaryText());
    m_where = where;
    pathLayout->addWidget(m_up);
    pathLayout->addWidget(where, 1);

    auto *grid = new QListView(root);
    m_grid = grid;
    grid->setObjectName(QStringLiteral("mediaGrid"));
    grid->setViewMode(QListView::IconMode);
    // Static movement, no selection and no editing turn the icon-mode list into a plain grid of
    // taps, which arrive through clicked.
    grid->setMovement(QListView::Static);
    grid->setResizeMode(QListView::Adjust);
    grid->setFlow(QListView::LeftToRight);
    grid->setWrapping(true);
    grid->setUniformItemSizes(true);
    grid->setSpacing(0);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto *tiles = new TileDelegate(m_maximumCount > 1, grid);
    grid->setItemDelegate(tiles);
    grid->setModel(m_model);
    TouchScrolling::enable(grid);
    connect(grid, &QListView::clicked, this, &MediaLibraryPage::tapped);
    // Four tiles to a row, whatever the width.
    const auto fitTiles = [grid, tiles] {
        // A 402-pixel viewport gives 100-pixel tiles, with 2 pixels left empty at the right. qMax
        // keeps the side at 1 or more while the viewport has no width yet.
        const int side = qMax(1, grid->viewport()->width() / kGridColumns);
        tiles->setSize(QSize(side, side));
        // The grid size and the delegate's size hint are set to the same square, so each cell
        // holds exactly one tile.
        grid->setGridSize(QSize(side, side));
    };
    fitTiles();
    WidthWatcher::follow(grid->viewport(), grid, fitTiles);

    // The empty note is a child of the grid, laid over it 40 pixels from the top and as wide as
    // the grid. It shows only when a folder finishes loading with no rows.
    auto *empty = new PlainLabel(m_kind == Kind::Movies ? QStringLiteral("这里没有视频") : QStringLiteral("这里没有照片"), grid);
    m_empty = empty;
    empty->setObjectName(QStringLiteral("emptyLabel"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(TextLayout::systemFont(15));
    FormStyle::setTextColor(empty, AppColours::secondaryText());
    empty->hide();
    WidthWatcher::follow(grid, empty, [grid, empty] { empty->setGeometry(0, 40, grid->width(), 30); });
    empty->setGeometry(0, 40, grid->width(), 30);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(placeBar);
    column->addWidget(pathRow);
    column->addWidget(FormStyle::makeLine(root));
    column->addWidget(grid, 1);

    // The done bar exists only for multiple choice; otherwise m_count and m_done stay null and
    // showChosen returns at once.
    if (m_maximumCount > 1) {
        auto *doneBar = new QWidget(root);
        doneBar->setFixedHeight(kGridDoneBarHeight);
        FormStyle::setBackground(doneBar, QColor(0xf7, 0xf7, 0xf7));
        auto *doneRow = new QHBoxLayout(doneBar);
        doneRow->setContentsMargins(15, 7, 15, 7);
        auto *count = new PlainLabel(doneBar);
        m_count = count;
        count->setObjectName(QStringLiteral("chosenCount"));
        count->setFont(TextLayout::systemFont(14));
        FormStyle::setTextColor(count, kTileText);
        m_done = FormStyle::makeGreenButton(QStringLiteral("完成"), 4, doneBar);
        m_done->setObjectName(QStringLiteral("doneButton"));
        m_done->setFont(TextLayout::systemFont(15));
        m_done->setMinimumSize(80, kGridDoneBarHeight - 14);
        // Hands over the chosen paths in the order they were tapped; showChosen keeps this button
        // disabled while none are chosen.
        connect(m_done, &QPushButton::clicked, this, [this] { choose(m_model->chosen()); });
        doneRow->addWidget(count, 1);
        doneRow->addWidget(m_done);
        column->addWidget(doneBar);
    }

    connect(m_model, &MediaFolderModel::loaded, this, [this] {
        // showFolder hides the note when a new folder starts, so a note from the last folder does
        // not linger while the next one is read.
        m_empty->setVisible(m_model->rowCount() == 0);
    });
    connect(m_model, &MediaFolderModel::chosenChanged, this, &MediaLibraryPage::showChosen);
    connect(m_model, &MediaFolderModel::chosenUnreadable, this, [this] { showHint(unreadableNote()); });
    // Sets the count to zero of the maximum and disables done before anything is chosen.
    showChosen();
    openFolder(startFolder());
    // The portal button is added only when FileChooser reports it available, and it goes at the
    // right end of the place bar.
    FileChooser::whenAvailable(this, [this] { offerPortal(); });
}

void MediaLibraryPage::offerPortal()
{
    QPushButton *other = flatButton(QStringLiteral("其他位置"), m_placeBar);
    other->setObjectName(QStringLiteral("portalButton"));
    other->setMinimumHeight(kGridPlaceBarHeight);
    other->setStyleSheet(QStringLiteral("QPushButton { color: #454545; border: none; }"));
    connect(other, &QPushButton::clicked, this, &MediaLibraryPage::openPortal);
    // It is added with the same stretch as the place buttons, so the bar's width is shared equally
    // among all of them.
    static_cast<QHBoxLayout *>(m_placeBar->layout())->addWidget(other, 1);
}

void MediaLibraryPage::openPortal()
{
    // The chooser is made once and reused. Its chosen signal goes straight to choose, so a portal
    // pick also stores its folder.
    if (!m_portal) {
        m_portal = new FileChooser(view());
        connect(m_portal, &FileChooser::chosen, this, &MediaLibraryPage::choose);
    }
    FileChooser::Request request;
    const bool movies = m_kind == Kind::Movies;
    request.title = movies ? QStringLiteral("选择视频") : QStringLiteral("选择照片");
    // Each filter reads "title (patterns)", with the patterns joined by spaces; the photo filter
    // is added first.
    if (!m_photoPatterns.isEmpty())
        request.nameFilters.append(QStringLiteral("照片 (%1)").arg(m_photoPatterns.join(QLatin1Char(' '))));
    if (!m_moviePatterns.isEmpty())
        request.nameFilters.append(QStringLiteral("视频 (%1)").arg(m_moviePatterns.join(QLatin1Char(' '))));
    // When both lists are given, this moves the movie filter ahead of the photo filter for a movie
    // page.
    if (movies)
        request.nameFilters.move(request.nameFilters.size() - 1, 0);
    request.folder = folder();
    request.multiple = m_maximumCount > 1;
    m_portal->open(request);
}

void MediaLibraryPage::openFolder(const QString &folder)
{
    // Cleaned paths compare equal with the places' cleaned paths in showFolder. Before the view is
    // loaded, only the model is told.
    m_model->setFolder(QDir::cleanPath(folder));
    if (isViewLoaded())
        showFolder();
}

// Where the grid stands: its place lit in the bar, the way from that place under it.
void MediaLibraryPage::showFolder()
{
    const QString shown = folder();
    m_empty->hide();
    // A newly opened folder starts scrolled to the top.
    m_grid->scrollToTop();
    m_up->setEnabled(!QDir(shown).isRoot());
    // "图片 › 2024 › 春节" under a place (the nearest), the path elsewhere.
    QString within = QDir::toNativeSeparators(shown);
    qsizetype nearest = -1;
    for (const Place &place : places()) {
        // A place is skipped if it is no longer than the best match so far, or if the folder is
        // neither that place nor inside it. The added '/' keeps /home/a from matching /home/ab.
        // With places /home/u/Pictures and /home/u, the folder /home/u/Pictures/x matches both,
        // and the longer one wins.
        if (place.path.size() <= nearest || (shown != place.path && !shown.startsWith(place.path + QLatin1Char('/'))))
            continue;
        nearest = place.path.size();
        const QString rest = QDir(place.path).relativeFilePath(shown);
        QStringList parts{place.title};
        // relativeFilePath gives "." when the folder is the place itself, leaving only the place's
        // title.
        if (rest != QLatin1String("."))
            parts.append(rest.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        within = parts.join(QStringLiteral(" › "));
    }
    m_where->setText(within);
    for (auto *button : m_placeBar->findChildren<QPushButton *>()) {
        // A button is lit only when its place equals the folder exactly, so no place is lit inside
        // a subfolder. The portal button has no place property.
        const bool here = button->property("place").toString() == shown;
        button->setStyleSheet(here ? QStringLiteral("QPushButton { color: #009e6f; border: none; border-bottom: 2px solid #009e6f; }")
                                   : QStringLiteral("QPushButton { color: #454545; border: none; }"));
    }
}

// Folders open, and unreadable files show the hint. A single-choice page chooses the file at once;
// otherwise the tap toggles the file in the chosen list.
void MediaLibraryPage::tapped(const QModelIndex &index)
{
    const QString path = index.data(MediaFolderModel::PathRole).toString();
    if (index.data(MediaFolderModel::IsFolderRole).toBool()) {
        openFolder(path);
        return;
    }
    // A tile that says "无法读取" takes no mark and no place: it says so again.
    if (index.data(MediaFolderModel::IsUnreadableRole).toBool()) {
        showHint(unreadableNote());
        return;
    }
    if (m_maximumCount == 1) {
        choose({path});
        return;
    }
    QStringList picked = m_model->chosen();
    if (picked.contains(path)) {
        picked.removeAll(path);
    } else if (picked.size() >= m_maximumCount) {
        showHint(QStringLiteral("最多只能选择%1个").arg(m_maximumCount));
        return;
    } else {
        picked.append(path);
    }
    m_model->setChosen(picked);
}

QString MediaLibraryPage::unreadableNote()
{
    // The same text serves a tap on an unreadable tile and the model's chosenUnreadable signal.
    return QStringLiteral("无法读取所选文件");
}

void MediaLibraryPage::showChosen()
{
    // Null on a single-choice page, where no done bar is built.
    if (!m_done)
        return;
    const int count = int(m_model->chosen().size());
    // Two of nine chosen reads "已选 2/9".
    m_count->setText(QStringLiteral("已选 %1/%2").arg(count).arg(m_maximumCount));
    m_done->setEnabled(count > 0);
}

void MediaLibraryPage::choose(const QStringList &paths)
{
    // An empty list emits nothing and stores no folder.
    if (paths.isEmpty())
        return;
    // Stores the folder of the last path, which startFolder reopens next time. Chosen files can
    // come from several folders, and only the last one's folder is kept.
    UserDefaults::standardUserDefaults()->setObject(QFileInfo(paths.last()).absolutePath(), lastFolderKey());
    Q_EMIT chosen(paths);
}
