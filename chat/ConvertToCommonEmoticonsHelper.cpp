/*
 * Thin wrappers over EmojiCodes: toCodes for outgoing text, and toFaces for received text once it
 * passes a type and emptiness check.
 */
#include "chat/ConvertToCommonEmoticonsHelper.h"

#include "platform/text/EmojiCodes.h"

QString ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const QString &text)
{
    return EmojiCodes::toCodes(text);
}

QString ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const QVariant &text)
{
    if (text.typeId() != QMetaType::QString || text.toString().isEmpty())
        return QStringLiteral("");
    return EmojiCodes::toFaces(text.toString());
}
