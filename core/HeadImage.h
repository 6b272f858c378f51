#pragma once

#include <QPixmap>
#include <QString>

class QLabel;

// Avatars and names of messaging accounts, from the profile cache.
class HeadImage {
public:
    // Shows `placeholder` (the image "chatListCellHead" when null) and, when the cache holds
    // `username`, loads its avatar URL over it.
    static void imageWithUsername(QLabel *view, const QString &username, const QPixmap &placeholder = {});
    // The name of the account `text` (ContactName), else `text` itself.
    static void setTextWithUsername(QLabel *label, const QString &text);
};
