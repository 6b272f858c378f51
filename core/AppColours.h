#pragma once

#include <QColor>

// The colours several screens share, each dark enough to read where it is drawn: texts at
// 4.5 : 1 or more on the app's white and light grey (#ececec) grounds, buttons at 4.5 : 1 or
// more under their white titles. Style sheets take them as colour.name().
class AppColours {
public:
    // The app's green darkened for texts: links and text buttons on the white and grey grounds.
    static QColor link();
    // Grey texts: hints, placeholders, captions and details beside a row's own text.
    static QColor secondaryText();
    // The disclosure chevrons at the end of a row: 3 : 1 on white.
    static QColor chevron();
    // The teal of the second button of a pair or a footer ("拒绝", "清空聊天记录").
    static QColor tealButton();
    // The red of the buttons that sign the member out.
    static QColor logoutButton();
};
