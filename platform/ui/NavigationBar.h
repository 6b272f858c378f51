#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class BarButtonItem;
class NavigationItem;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The bar at the top of a navigation controller: back button, left items, title, right items.
// It is drawn under the status bar, so its widget is status-bar + bar tall.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusBarHeight = 20;
    static constexpr int kBarHeight = 44;
    // The side of the pictures the bar's buttons draw, a phone's.
    static constexpr int kIconSide = 24;

    // The look set once for the whole app at start-up.
    struct Appearance {
        QColor barTintColor = QColor(0x00, 0x9e, 0x6f);
        QPixmap backgroundImage;
        QColor tintColor = Qt::white;
        QColor titleColor = Qt::white;
        bool shadowHidden = true;
    };
    static Appearance &appearance();

    explicit NavigationBar(QWidget *parent = nullptr);

    // Shows `item`; `showsBack` when a screen lies beneath it.
    void setItem(NavigationItem *item, bool showsBack, const QString &backTitle);
    QString titleText() const;
    // The button shown for `item` (its custom view, or the button made for it); nullptr when
    // the bar does not show it.
    QWidget *viewOfItem(const BarButtonItem *item) const;

    QSize sizeHint() const override;

    // The back button's picture: a chevron pointing `direction` (left or right), drawn as the
    // app's own back pictures are at kIconSide, in `colour` (dimmed where disabled). It also
    // serves other arrows that should read as the bar's (a photo browser's).
    static QIcon arrowPicture(Qt::ArrowType direction, const QColor &colour);

Q_SIGNALS:
    void backTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    static constexpr int kSideMargin = 8;
    static constexpr int kSpacing = 4;

    void rebuild();
    void layOutTitle();
    void clearSide(QHBoxLayout *side);

    QPointer<NavigationItem> m_item;
    bool m_showsBack = false;
    QString m_backTitle;
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
    QLabel *m_title;
    QWidget *m_titleHost;
};
