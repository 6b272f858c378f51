#include "chat/Emoji.h"

#include "chat/EmojiEmoticons.h"

QString Emoji::emojiWithCode(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

QStringList Emoji::allEmoji()
{
    return EmojiEmoticons::allEmoticons();
}
