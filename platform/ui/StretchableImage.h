#pragma once

#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

// An image drawn at any size by stretching the middle and keeping the edges ("caps"), as
// button and bubble backgrounds are. With a left cap of L the right cap is width - L - 1, so
// one middle column stretches; a cap of 0 stretches that whole direction. Chat bubbles and the
// input bar share it.
class StretchableImage {
public:
    StretchableImage() = default;
    StretchableImage(const QPixmap &pixmap, int leftCapWidth, int topCapHeight);
    // The app's image of that name (ImageLibrary) with those caps.
    static StretchableImage named(const QString &name, int leftCapWidth, int topCapHeight);

    bool isNull() const { return m_pixmap.isNull(); }
    QPixmap pixmap() const { return m_pixmap; }
    int leftCapWidth() const { return m_left; }
    int topCapHeight() const { return m_top; }

    void draw(QPainter &painter, const QRect &target) const;
    // The image stretched to `size`.
    QPixmap rendered(const QSize &size) const;

private:
    QPixmap m_pixmap;
    int m_left = 0;
    int m_top = 0;
};
