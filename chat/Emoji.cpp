/*
 * Maps a code point to its face text and lists the panel's faces through EmojiEmoticons.
 */
#include "chat/Emoji.h"

#include "chat/EmojiEmoticons.h"
#include "platform/text/EmojiCodes.h"

QString Emoji::emojiWithCode(char32_t codePoint)
{
    return EmojiCodes::face(codePoint);
}

QStringList Emoji::allEmoji()
{
    return EmojiEmoticons::allEmoticons();
}
