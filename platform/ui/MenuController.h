#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The edit menu of a long-pressed item: a dark strip of buttons ("copy", "delete") just above
// the target rectangle, on the target's window. Choosing an item hides the menu, then runs it;
// any press elsewhere hides it.
class MenuController : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString title;
        std::function<void()> action;
    };

    explicit MenuController(QObject *parent = nullptr);
    ~MenuController() override;

    void setMenuItems(const QList<Item> &items);
    QStringList itemTitles() const;
    // `rect` in the coordinates of `view`.
    void setTargetRect(const QRect &rect, QWidget *view);
    void setMenuVisible(bool visible);
    bool isMenuVisible() const;
    // The strip while it is shown; nullptr otherwise.
    QWidget *menuView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int index);

    QList<Item> m_items;
    QRect m_rect;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_strip;
};
