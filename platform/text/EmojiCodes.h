#pragma once

#include <QString>

#include <span>

// The 35 faces of the app's face panel and the bracketed codes they travel as in the app's own
// message texts ("[:D]"); other members' apps read the same codes, so the table is fixed.
// Clients that know no codes get the faces themselves. Plain literal replacement, case kept;
// characters outside the table pass unchanged. Safe on any thread.
class EmojiCodes {
public:
    struct FaceCode {
        char32_t codePoint;
        const char *code;
    };
    // The 35 pairs in the face panel's order.
    static std::span<const FaceCode> faceCodes();
    // The one character of `codePoint`.
    static QString face(char32_t codePoint);
    // `text` with each face replaced by its code.
    static QString toCodes(const QString &text);
    // `text` with each code replaced by its face.
    static QString toFaces(const QString &text);
};
