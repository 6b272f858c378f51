#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class BarButtonItem;
class QWidget;

// What a screen shows in the navigation bar while it is on top.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // A view shown in place of the title (e.g. a segmented control).
    QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view);

    QList<BarButtonItem *> leftBarButtonItems() const { return m_left; }
    QList<BarButtonItem *> rightBarButtonItems() const { return m_right; }
    BarButtonItem *leftBarButtonItem() const { return m_left.value(0); }
    BarButtonItem *rightBarButtonItem() const { return m_right.value(0); }
    // The item is kept by this navigation item; nullptr clears the side.
    void setLeftBarButtonItem(BarButtonItem *item);
    void setRightBarButtonItem(BarButtonItem *item);
    void setLeftBarButtonItems(const QList<BarButtonItem *> &items);
    void setRightBarButtonItems(const QList<BarButtonItem *> &items);

    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    // The text the next screen's back button shows; the app hides it (empty).
    QString backTitle() const { return m_backTitle; }
    void setBackTitle(const QString &title);

Q_SIGNALS:
    void changed();

private:
    void adopt(const QList<BarButtonItem *> &items);

    QString m_title;
    QPointer<QWidget> m_titleView;
    QList<BarButtonItem *> m_left;
    QList<BarButtonItem *> m_right;
    bool m_hidesBackButton = false;
    QString m_backTitle;
};
