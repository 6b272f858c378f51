/*
 * Lays out members as a five-column grid of 60-pixel ContactView tiles, with an optional add
 * button in the slot after the last tile. reload replaces every tile and resizes the grid to the
 * number of lines that linesFor gives. placeAddButton runs after each reload and each change of
 * the button's visibility. A single LongPressRecognizer watches the whole grid, and longPressed
 * finds the tile under the press point before calling the handler.
 */
#include "contacts/OccupantGridView.h"

#include "contacts/ContactView.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/LongPressRecognizer.h"

#include <QIcon>
#include <QPushButton>

OccupantGridView::OccupantGridView(QWidget *parent)
    : QWidget(parent)
    , m_addButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("OccupantGrid"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    QIcon icon(ImageLibrary::named(QStringLiteral("group_participant_add")));
    icon.addPixmap(ImageLibrary::named(QStringLiteral("group_participant_addHL")), QIcon::Active);
    m_addButton->setIcon(icon);
    m_addButton->setIconSize(QSize(50, 50));
    m_addButton->setFlat(true);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_addButton->hide();
    // The grid is one line high until the first reload sets its real height.
    setGeometry(10, 10, 300, kSlot);
    // One watch for the grid and all its tiles: where the press was tells which tile it held.
    m_longPressWatch = new LongPressRecognizer(this, [this] { longPressed(); });
}

void OccupantGridView::reload(const QStringList &usernames, const std::function<void(ContactView *)> &setUp)
{
    // Tiles may be in the middle of their own touch handling: they go once it is over.
    for (ContactView *tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    // For example, 4 names need (4+1+4)/5 = 1 line, while 5 names need (5+1+4)/5 = 2, the second
    // line holding only the add slot.
    m_lines = linesFor(int(usernames.size()));
    setGeometry(10, 20, width(), m_lines * kSlot);
    for (int j = 0; j < usernames.size(); ++j) {
        auto *tile = new ContactView(this);
        // Tile j sits in column j % 5 and line j / 5, so tile 7 is placed at (120, 60).
        tile->setGeometry(kSlot * (j % kColumns), kSlot * (j / kColumns), kSlot, kSlot);
        tile->setIndex(j);
        tile->setImage(ImageLibrary::named(QStringLiteral("chatListCellHead")));
        tile->setRemark(usernames.at(j));
        // setUp runs before the tile is shown and before it is listed, so it may change anything
        // on the tile.
        if (setUp)
            setUp(tile);
        tile->show();
        m_tiles.append(tile);
    }
    placeAddButton();
}

void OccupantGridView::fitWidth(int hostWidth)
{
    resize(qMax(0, hostWidth - 20), height());
}

void OccupantGridView::setAddButtonShown(bool shown)
{
    m_addButton->setVisible(shown);
    placeAddButton();
}

void OccupantGridView::placeAddButton()
{
    const int slot = int(m_tiles.size());
    // The 50 by 50 button sits 5 across and 10 down inside its slot. With 7 tiles it takes slot 7,
    // at (125, 70).
    m_addButton->setGeometry(5 + kSlot * (slot % kColumns), 10 + kSlot * (slot / kColumns), 50, 50);
    // It is raised so it stays above the tiles.
    m_addButton->raise();
}

void OccupantGridView::setLongPressHandler(std::function<void(ContactView *)> handler)
{
    m_longPress = std::move(handler);
}

void OccupantGridView::longPressed()
{
    if (!m_longPress)
        return;
    ContactView *held = nullptr;
    // The walk goes up from the deepest widget at the press point, so a press on a tile's inner
    // parts still finds the tile. Tiles already dropped by reload are not in m_tiles and are
    // passed over.
    for (QWidget *hit = childAt(mapFromGlobal(m_longPressWatch->pressedAt())); hit && hit != this; hit = hit->parentWidget()) {
        auto *tile = qobject_cast<ContactView *>(hit);
        if (tile && m_tiles.contains(tile)) {
            held = tile;
            break;
        }
    }
    // The handler gets nullptr when the press was on free space.
    m_longPress(held);
}
