#pragma once

#include <QRect>

class QWidget;

// Where a widget's drawing really lies: the bounds, in its window's coordinates, of the pixels
// that differ from the widget's background (its top-left pixel). A label's or a field's text is
// compared by where it is drawn, not by the widget's frame, which may hold it anywhere.
class InkProbe {
public:
    InkProbe() = delete;

    // Null when nothing is drawn.
    static QRect inkBounds(QWidget *widget);
    // The vertical centre of the ink, in window coordinates (-1 when nothing is drawn).
    static int inkCentreY(QWidget *widget);
    // How many of the widget's pixels are a bright yellow: a smiling face drawn in colour has
    // many, one drawn as an outline in the text's colour has none.
    static int yellowPixels(QWidget *widget);
};
