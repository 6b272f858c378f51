#pragma once

#include "platform/ui/ElidingLabel.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

// A row of the conversation list and of its search results: avatar, name, digest of the latest
// message, its time, a red unread badge over the avatar's corner and a thin bottom line. The row
// turns the name into the cached nickname and loads the avatar itself.
class ChatListCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    explicit ChatListCell(QWidget *parent = nullptr);

    // tableView:heightForRowAtIndexPath:
    static int rowHeight() { return kRowHeight; }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QPixmap placeholderImage() const { return m_placeholderImage; }
    void setPlaceholderImage(const QPixmap &image) { m_placeholderImage = image; }
    QString detailMsg() const { return m_detailMsg; }
    void setDetailMsg(const QString &detailMsg) { m_detailMsg = detailMsg; }
    QString time() const { return m_time; }
    void setTime(const QString &time) { m_time = time; }
    qint64 unreadCount() const { return m_unreadCount; }
    void setUnreadCount(qint64 count) { m_unreadCount = count; }
    // The background behind the row's views (the list stripes odd rows).
    void setContentBackground(const QColor &color);

    // Lays the row out for a list `width` points wide and shows its properties.
    void layoutSubviews(int width);

    // Pressed rows darken; the badge keeps its red.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    QLabel *imageView() const { return m_imageView; }
    QLabel *textLabel() const { return m_textLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *detailLabel() const { return m_detailLabel; }
    QLabel *unreadLabel() const { return m_unreadLabel; }
    QWidget *lineView() const { return m_lineView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintBackground();
    void paintBadge();
    // The views' frames for a row `width` points wide.
    void placeSubviews(int width);

    QLabel *m_imageView;
    ElidingLabel *m_textLabel;
    QLabel *m_timeLabel;
    QLabel *m_unreadLabel;
    ElidingLabel *m_detailLabel;
    QWidget *m_lineView;
    QString m_name;
    QPixmap m_placeholderImage;
    QString m_detailMsg;
    QString m_time;
    qint64 m_unreadCount = 0;
    QColor m_background = Qt::white;
    bool m_highlighted = false;
};
