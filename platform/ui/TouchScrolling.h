#pragma once

class QAbstractScrollArea;
class QTableView;

// Phone-style scrolling for scroll areas: dragged by touch (or mouse), with a thin indicator
// over the right edge while the content is taller than the area, never a desktop scroll bar.
// A plain text box scrolls by whole lines as the finger drags.
class TouchScrolling {
public:
    // How far in from an area's right edge the indicator reaches: text kept this far from the
    // edge never runs under it.
    static constexpr int kIndicatorRoom = 5;

    static void enable(QAbstractScrollArea *area);
    // Horizontal paging: a drag settles on a whole page of `pageWidth`, no bounce past the ends.
    static void enablePaging(QAbstractScrollArea *area, int pageWidth);
    // A plain list: no headers, selection or scroll bars, fixed rows of `rowHeight` (0 keeps
    // their own), full-width cells, scrolled per pixel. Touch dragging is left to the caller.
    static void makePlainList(QTableView *table, int rowHeight);
};
