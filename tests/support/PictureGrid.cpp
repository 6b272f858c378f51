#include "tests/support/PictureGrid.h"

#include <QPainter>
#include <QStringList>

#include <cstdlib>

namespace {
constexpr int kColumns = 8;
constexpr int kRows = 2;
// Far enough from a cell's edge for a codec's blur and its halved colour resolution.
constexpr double kMargin = 0.15;
constexpr int kTolerance = 64;

// The bottom row is the top one turned by half: no cell has a neighbour of its colour.
QColor cellColour(int column, int row)
{
    static const QColor colours[kColumns] = {Qt::red, Qt::green, Qt::blue, Qt::yellow,
                                             Qt::cyan, Qt::magenta, Qt::white, Qt::black};
    return colours[(column + row * kColumns / 2) % kColumns];
}
} // namespace

namespace PictureGrid {
QImage make(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QRect cell(column * size.width() / kColumns, row * size.height() / kRows,
                             (column + 1) * size.width() / kColumns - column * size.width() / kColumns,
                             (row + 1) * size.height() / kRows - row * size.height() / kRows);
            painter.fillRect(cell, cellColour(column, row));
        }
    }
    return image;
}

QString differences(const QImage &drawn, QSize picture)
{
    if (drawn.isNull())
        return QStringLiteral("nothing drawn");
    // Aspect fill: the picture scaled to cover the view, centred.
    const QSizeF view = drawn.size();
    const double scale = qMax(view.width() / picture.width(), view.height() / picture.height());
    const QPointF offset((view.width() - picture.width() * scale) / 2, (view.height() - picture.height() * scale) / 2);
    QStringList wrong;
    int checked = 0;
    // Probes in a lattice of its own, which the cells' edges do not follow.
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 13; ++x) {
            const QPoint at((2 * x + 1) * drawn.width() / 26, (2 * y + 1) * drawn.height() / 34);
            const QPointF source = (QPointF(at) - offset) / scale;
            const double column = source.x() * kColumns / picture.width();
            const double row = source.y() * kRows / picture.height();
            const double fromEdge = qMin(qMin(column - int(column), 1 - (column - int(column))),
                                         qMin(row - int(row), 1 - (row - int(row))));
            if (column < 0 || row < 0 || column >= kColumns || row >= kRows || fromEdge < kMargin)
                continue;
            ++checked;
            const QColor expected = cellColour(int(column), int(row));
            const QColor seen = drawn.pixelColor(at);
            if (std::abs(seen.red() - expected.red()) > kTolerance || std::abs(seen.green() - expected.green()) > kTolerance
                || std::abs(seen.blue() - expected.blue()) > kTolerance)
                wrong.append(QStringLiteral("(%1,%2) is %3, not %4")
                                 .arg(at.x())
                                 .arg(at.y())
                                 .arg(seen.name(), expected.name()));
        }
    }
    if (checked < 20)
        return QStringLiteral("only %1 points to check").arg(checked);
    return wrong.join(QStringLiteral("; "));
}
} // namespace PictureGrid
