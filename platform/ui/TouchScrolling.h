#pragma once

class QAbstractScrollArea;
class QTableView;

// Phone-style scrolling for scroll areas: dragged by touch (or mouse), no scroll bars.
class TouchScrolling {
public:
    static void enable(QAbstractScrollArea *area);
    // Horizontal paging: a drag settles on a whole page of `pageWidth`, no bounce past the ends.
    static void enablePaging(QAbstractScrollArea *area, int pageWidth);
    // A plain list: no headers, selection or scroll bars, fixed rows of `rowHeight` (0 keeps
    // their own), full-width cells, scrolled per pixel. Touch dragging is left to the caller.
    static void makePlainList(QTableView *table, int rowHeight);
};
