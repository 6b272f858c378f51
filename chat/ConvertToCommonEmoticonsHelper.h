#pragma once

#include <QString>
#include <QVariant>

// Faces in chat texts travel as emoji codes: outgoing texts have each of the 35 faces replaced
// by its code, received texts have each code replaced by its face. Plain literal replacement,
// case kept; characters outside the table pass unchanged. Safe on any thread.
class ConvertToCommonEmoticonsHelper {
public:
    static QString convertToCommonEmoticons(const QString &text);
    // The face form of a received text; "" for anything that is not a non-empty text.
    static QString convertToSystemEmoticons(const QVariant &text);
};
