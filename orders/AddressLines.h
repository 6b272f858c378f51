#pragma once

#include <QVariantMap>

class QWidget;

// How a delivery address reads in a list (the address book, the goods order page): the
// receiver's name, the phone number after it, the street below, each on one line that ends in
// "…" when its text outgrows it. The number takes the room it needs before the name does.
class AddressLines {
public:
    AddressLines() = delete;

    // Adds the three labels ("receiveName", "receiveTel", "address") to `cell`, `width` wide and
    // 60 high; the first line ends `rightInset` before the right edge (an edit button's room).
    static void addTo(QWidget *cell, const QVariantMap &record, int width, int rightInset);
};
