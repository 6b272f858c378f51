#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class ContactView;
class LongPressRecognizer;
class QPushButton;

// The member grids of the group and chatroom screens: one ContactView tile of 60 x 60 per user
// name, five to a line, and, when asked for, an add button in the slot after the last tile. A
// slot after the last tile is always laid out, so a full line (or no one) still shows an empty
// line below.
class OccupantGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlot = 60;
    static constexpr int kColumns = 5;

    explicit OccupantGridView(QWidget *parent = nullptr);

    // Lines for `count` names and the slot after them.
    static int linesFor(int count) { return (count + 1 + kColumns - 1) / kColumns; }

    // Rebuilds the tiles for `usernames`; `setUp` finishes each tile (delegate, delete action,
    // editing). The grid stands at (10, 20), as wide as it is, as high as its lines.
    void reload(const QStringList &usernames, const std::function<void(ContactView *)> &setUp = {});
    // The width of the view holding the grid: the grid takes it less 20.
    void fitWidth(int hostWidth);
    // The grid's lines (its tag): height is lines x 60.
    int lines() const { return m_lines; }
    QList<ContactView *> tiles() const { return m_tiles; }

    void setAddButtonShown(bool shown);
    QPushButton *addButton() const { return m_addButton; }

    // A long press held on a tile reports that tile; held on the grid's free space, nullptr.
    // Handler or not, the release that ends a long press is no tap of the tile.
    void setLongPressHandler(std::function<void(ContactView *tile)> handler);

private:
    void placeAddButton();
    void longPressed();

    QList<ContactView *> m_tiles;
    QPushButton *m_addButton;
    std::function<void(ContactView *)> m_longPress;
    LongPressRecognizer *m_longPressWatch;
    int m_lines = 1;
};
