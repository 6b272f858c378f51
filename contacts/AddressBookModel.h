#pragma once

#include <QImage>
#include <QString>

// One contact of the phone's address book as the invitation list shows it.
struct AddressBookModel {
    qint64 recordID = 0;
    QString name;
    // `name` in capital pinyin; "#" for a name without any letter.
    QString namePY;
    // The last of the contact's e-mail addresses / phone numbers; empty when none.
    QString email;
    QString tel;
    // The photo (or the default avatar) reduced to 80 x 80.
    QImage headImage;
};
