#include "core/AppColours.h"

QColor AppColours::link()
{
    return QColor(0x00, 0x7a, 0x56); // #009e6f darkened: 4.5 : 1 on #ececec
}

QColor AppColours::secondaryText()
{
    return QColor(0x6b, 0x6b, 0x6b); // 4.5 : 1 on #ececec, 5.3 : 1 on white
}

QColor AppColours::chevron()
{
    return QColor(0x94, 0x94, 0x9e); // rgb(199, 199, 204) darkened
}

QColor AppColours::tealButton()
{
    return QColor(0x2b, 0x81, 0x92); // rgb(87, 186, 205) darkened: white reads at 4.5 : 1
}

QColor AppColours::logoutButton()
{
    return QColor(0xea, 0x1c, 0x01); // rgb(254, 100, 80) darkened: white reads at 4.5 : 1
}
