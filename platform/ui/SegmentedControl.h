#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// A row of segments, one of them chosen, drawn in the tint colour on the control's background.
// Only a member's choice of another segment signals: choosing in code, or tapping the chosen
// segment again, signals nothing.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &items, QWidget *parent = nullptr);

    int numberOfSegments() const;
    QString titleForSegmentAtIndex(int index) const;
    int selectedSegmentIndex() const { return m_selected; }
    // Silent; an index outside the segments chooses none (-1).
    void setSelectedSegmentIndex(int index);
    // The segment's button, for taps.
    QPushButton *segment(int index) const;

    // Background, tint (border, chosen fill, other titles) and title font size in pixels.
    void setColours(const QColor &background, const QColor &tint, int fontPixels);

Q_SIGNALS:
    void valueChanged(int index);

private:
    void chosen(int index);
    void restyle();

    QButtonGroup *m_group;
    QList<QPointer<QPushButton>> m_segments;
    int m_selected = -1;
    QString m_background = QStringLiteral("#009e6f");
    QString m_tint = QStringLiteral("white");
    int m_fontPixels = 15;
};
