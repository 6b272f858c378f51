#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// One row of the fixed menus (member centre, settings): an icon, a title, a detail text or a view of the
// page's own on the right, the disclosure arrow, and a thin line at the bottom. A gap row is
// an empty grey band that takes no taps.
class MenuRow : public QWidget {
    Q_OBJECT
    // Whether a tap does something (what a screen check looks for in a row).
    Q_PROPERTY(bool tappable READ isTappable)
public:
    // A gap row of `height`.
    explicit MenuRow(int height, QWidget *parent = nullptr);
    // A menu row; `icon` names an image of the app (none when empty).
    MenuRow(const QString &icon, const QString &title, int height, QWidget *parent = nullptr);

    bool isGap() const { return m_gap; }
    QString title() const;
    QString detail() const;
    void setDetail(const QString &text);
    // A view on the right, before the arrow (the avatar); the row takes it.
    void setAccessoryView(QWidget *view);
    void setShowsIndicator(bool shows);
    void setBottomLine(bool shown, int leftInset = 0);
    void setTitleFont(int pointSize);
    // What a tap does; gap rows ignore it.
    void setAction(QObject *context, std::function<void()> action);
    bool isTappable() const { return !m_gap && m_context && m_action; }
    void trigger();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_gap = false;
    bool m_indicator = true;
    bool m_line = false;
    int m_lineInset = 0;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QPointer<QWidget> m_accessory;
    QPointer<QObject> m_context;
    std::function<void()> m_action;
};

// The page-filling column the rows stand in, scrolled by touch.
class MenuList : public QWidget {
    Q_OBJECT
public:
    explicit MenuList(QWidget *parent = nullptr);
    MenuRow *addRow(MenuRow *row);
    MenuRow *row(int index) const;
    int count() const;
    // Extra content under the rows (a button).
    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_column;
    QList<MenuRow *> m_rows;
};
