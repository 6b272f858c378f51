#include "chat/ConvertToCommonEmoticonsHelper.h"

#include "chat/Emoji.h"
#include "chat/EmojiEmoticons.h"

QString ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const QString &text)
{
    QString converted = text;
    for (const EmojiEmoticons::FaceCode &face : EmojiEmoticons::faceCodes())
        converted.replace(Emoji::emojiWithCode(face.codePoint), QLatin1String(face.code));
    return converted;
}

QString ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const QVariant &text)
{
    if (text.typeId() != QMetaType::QString || text.toString().isEmpty())
        return QStringLiteral("");
    QString converted = text.toString();
    // No code lies inside another, so the order of replacement does not matter.
    for (const EmojiEmoticons::FaceCode &face : EmojiEmoticons::faceCodes())
        converted.replace(QLatin1String(face.code), Emoji::emojiWithCode(face.codePoint));
    return converted;
}
