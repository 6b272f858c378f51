#pragma once

#include <QString>
#include <QStringList>

// Emoji characters as texts.
class Emoji {
public:
    // The one character of `codePoint`.
    static QString emojiWithCode(char32_t codePoint);
    // The face panel's 35 faces, in order.
    static QStringList allEmoji();
};
