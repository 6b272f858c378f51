#pragma once

class QWidget;

// Views found by number, as screens look up their controls.
class ViewTag {
public:
    static void set(QWidget *view, int tag);
    static int tag(const QWidget *view);  // 0 when none was set
    // The view itself or the first descendant (breadth-first) with that tag.
    static QWidget *viewWithTag(QWidget *root, int tag);
};
