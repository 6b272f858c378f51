#pragma once

#include <QString>

// Checks on the text a member types.
class StringValid {
public:
    StringValid() = delete;

    // True when the whole text is one or more characters from U+4E00 to U+9FA5.
    static bool isChinese(const QString &text);
};
