#pragma once

#include <QString>
#include <QStringList>

// Chinese text to pinyin in capital Latin letters, and the letter index of people lists.
//
// Each Chinese character becomes its syllable without tone mark, syllables joined without
// separators ("张三" -> "ZHANGSAN"); ASCII letters are upper-cased, other ASCII characters
// pass unchanged ("joker q" -> "JOKER Q", "3a" -> "3A"); anything else is dropped ("😀" -> "").
// The transliterator is costly to make (about a quarter of a second) and each character's
// syllable is remembered, so a list of names costs little after the first one.
// Safe to call from any thread.
class Pinyin {
public:
    static QString pinyinFromChineseString(const QString &text);

    // The index titles of the letter-grouped lists: "A" ... "Z", then "#".
    static const QStringList &sectionTitles();
    // Position in sectionTitles() of the section `text` is filed under, by its first
    // character: a Latin letter (either case) is its own letter, a Chinese character the
    // initial of its syllable, anything else (digit, sign, emoji, empty text) "#".
    static int sectionIndex(const QString &text);
    static QString sectionTitle(const QString &text);

    // Makes the transliterator now (off the UI thread, say) rather than on the first name.
    static void warmUp();
};
