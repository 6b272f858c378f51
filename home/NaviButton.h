#pragma once

#include <QPointer>
#include <QPushButton>

class QLabel;

// The "导航" button of a pin's callout: a car over the word, on a background that darkens while
// pressed.
class NaviButton : public QPushButton {
    Q_OBJECT
public:
    explicit NaviButton(QWidget *parent = nullptr);

    QLabel *carImageView() const;
    QLabel *naviLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QLabel> m_carImageView;
    QPointer<QLabel> m_naviLabel;
};
