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
    // How much of the widget's ink the member sees: the share of the pixels it inks (in its own
    // drawing) that its window shows in nearly their own colour, nothing else drawn over them
    // and none cut off. 0 when it draws nothing.
    static double inkShownShare(QWidget *widget);
    // Why the window does not show the whole of an opaque widget (a button with a filled
    // background) as the widget draws itself: a part outside the window, or pixels another
    // widget draws over it. Empty when it shows all of it.
    static QString notShownWhole(QWidget *widget);
};
