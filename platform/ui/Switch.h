#pragma once

#include <QAbstractButton>

// The phone's on/off switch: a rounded track, green when on and light grey when off, with a
// white knob at the end that says which. A tap toggles it; checked means on.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
