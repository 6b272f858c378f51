#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// A test picture of coloured cells, eight across and two down, each of its own colour, and the
// check of a view that draws it filling its size with the overflow cut off evenly (aspect fill):
// at probe points all over the view, the cell the fill puts there must show its colour.
namespace PictureGrid {
QImage make(QSize size);
// What differs where `drawn` (a view's picture) shows a grid of `picture`'s size by aspect
// fill: empty when every probe point clear of a cell's edge shows its cell's colour, within
// what a video codec changes.
QString differences(const QImage &drawn, QSize picture);
} // namespace PictureGrid
