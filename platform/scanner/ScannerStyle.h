#pragma once

#include <QColor>
#include <QString>

// How the scanner screen draws its frame.
struct ScannerStyle {
    // Where the corner marks sit against the frame's edge.
    enum class CornerStyle { Inner, Outer, On };
    enum class Animation { Line, None };

    // The frame's upward shift from the centre of the view.
    qreal centerUpOffset = 44;
    // The frame's horizontal margin and its width-to-height ratio.
    qreal xScanRetangleOffset = 60;
    qreal whRatio = 1;
    bool isNeedShowRetangle = true;
    QColor colorRetangleLine = Qt::white;
    CornerStyle photoframeAngleStyle = CornerStyle::Outer;
    QColor colorAngle = QColor(0, 167, 231);
    qreal photoframeLineW = 4;
    qreal photoframeAngleW = 24;
    qreal photoframeAngleH = 24;
    Animation anmiationStyle = Animation::Line;
    // The moving line's image, by name.
    QString animationImage = QStringLiteral("scan_line_green");
    // The area outside the frame.
    QColor notRecoginitonArea = QColor(0, 0, 0, 128);
};
