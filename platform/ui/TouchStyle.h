#pragma once

#include <QProxyStyle>

// The look of a touch screen over the desktop's style: a finger has no hover and no keyboard
// focus to hand a button, so buttons take neither, and none is left lit as focused or under
// the pointer after a tap.
class TouchStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Makes it the application's style, once, over the style the application had.
    static void install();

    explicit TouchStyle(const QString &baseKey);

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};
