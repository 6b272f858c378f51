/*
 * Converts between the face panel's characters and their bracketed codes by literal,
 * case-sensitive string replacement over a fixed table of 35 code points and codes. Each direction
 * walks the whole table once. It replaces every occurrence of one entry before moving on to the
 * next.
 */
#include "platform/text/EmojiCodes.h"

#include <array>

namespace {
// The entries are in the face panel's order, which is the order faceCodes() hands out.
constexpr std::array<EmojiCodes::FaceCode, 35> kFaceCodes = {{
    {0x1F60A, "[):]"},
    {0x1F603, "[:D]"},
    {0x1F609, "[;)]"},
    {0x1F62E, "[:-o]"},
    {0x1F60B, "[:p]"},
    {0x1F60E, "[(H)]"},
    {0x1F621, "[:@]"},
    {0x1F616, "[:s]"},
    {0x1F633, "[:$]"},
    {0x1F61E, "[:(]"},
    {0x1F62D, "[:'(]"},
    {0x1F610, "[:|]"},
    {0x1F607, "[(a)]"},
    {0x1F62C, "[8o|]"},
    {0x1F606, "[8-|]"},
    {0x1F631, "[+o(]"},
    {0x1F385, "[<o)]"},
    {0x1F634, "[|-)]"},
    {0x1F615, "[*-)]"},
    {0x1F637, "[:-#]"},
    {0x1F62F, "[:-*]"},
    {0x1F60F, "[^o)]"},
    {0x1F611, "[8-)]"},
    {0x1F496, "[(|)]"},
    {0x1F494, "[(u)]"},
    {0x1F319, "[(S)]"},
    {0x1F31F, "[(*)]"},
    {0x1F31E, "[(#)]"},
    {0x1F308, "[(R)]"},
    {0x1F60D, "[({)]"},
    {0x1F61A, "[(})]"},
    {0x1F48B, "[(k)]"},
    {0x1F339, "[(F)]"},
    {0x1F342, "[(W)]"},
    {0x1F44D, "[(D)]"},
}};
} // namespace

std::span<const EmojiCodes::FaceCode> EmojiCodes::faceCodes()
{
    return kFaceCodes;
}

QString EmojiCodes::face(char32_t codePoint)
{
    // fromUcs4 builds the surrogate pair that code points above U+FFFF need, so each face here is
    // two UTF-16 units long.
    return QString::fromUcs4(&codePoint, 1);
}

QString EmojiCodes::toCodes(const QString &text)
{
    QString converted = text;
    for (const FaceCode &entry : kFaceCodes)
        converted.replace(face(entry.codePoint), QLatin1String(entry.code));
    return converted;
}

QString EmojiCodes::toFaces(const QString &text)
{
    QString converted = text;
    // No code lies inside another, so the order of replacement does not matter.
    for (const FaceCode &entry : kFaceCodes)
        converted.replace(QLatin1String(entry.code), face(entry.codePoint));
    return converted;
}
