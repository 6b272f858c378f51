/*
 * Turns Chinese names into capital pinyin and files texts under the letters A–Z or "#". One
 * process-wide SyllableTable holds an ICU transliterator and, behind a mutex, a cache of each Han
 * character's syllable. Both pinyinFromChineseString and sectionIndex use it once isHan has picked
 * out a Han character.
 */
#include "platform/text/Pinyin.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

namespace {

class SyllableTable {
public:
    static SyllableTable &instance()
    {
        // Made on first use. C++ initialises a function-local static only once, even when threads
        // race to it.
        static SyllableTable table;
        return table;
    }

    // The capital syllable of one Han character; empty when ICU has none.
    QString syllable(char32_t character)
    {
        // One lock covers both the cache and the shared transliterator.
        QMutexLocker locker(&m_mutex);
        const auto found = m_syllables.constFind(character);
        if (found != m_syllables.cend())
            return *found;
        QString result;
        if (m_transliterator) {
            icu::UnicodeString text{UChar32(character)};
            m_transliterator->transliterate(text);
            std::string utf8;
            text.toUTF8String(utf8);
            // Keeps capitals only, dropping spaces and anything else the chain emits. For example,
            // "张" comes out as "ZHANG".
            for (const char c : utf8) {
                if (c >= 'A' && c <= 'Z')
                    result += QLatin1Char(c);
            }
        }
        // Empty results are cached too, so a character ICU cannot map is transliterated only once.
        m_syllables.insert(character, result);
        return result;
    }

private:
    SyllableTable()
    {
        UErrorCode status = U_ZERO_ERROR;
        // The chain goes Han to Latin with tone marks, then marks stripped to ASCII, then upper
        // case.
        m_transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII; Upper"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_transliterator.reset();
    }

    QMutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_transliterator;
    QHash<char32_t, QString> m_syllables;
};

bool isHan(char32_t character)
{
    UErrorCode status = U_ZERO_ERROR;
    // A failed lookup counts as not Han.
    return uscript_getScript(UChar32(character), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

} // namespace

QString Pinyin::pinyinFromChineseString(const QString &text)
{
    QString result;
    result.reserve(text.size() * 2);
    // toUcs4 joins surrogate pairs, so a character above U+FFFF is one item and is dropped whole.
    for (const char32_t character : text.toUcs4()) {
        if (character < 0x80) {
            const auto ascii = char(character);
            // ASCII letters are upper-cased by hand, and other ASCII passes unchanged.
            result += QLatin1Char(ascii >= 'a' && ascii <= 'z' ? char(ascii - 'a' + 'A') : ascii);
        } else if (isHan(character)) {
            result += SyllableTable::instance().syllable(character);
        }
    }
    return result;
}

const QStringList &Pinyin::sectionTitles()
{
    static const QStringList titles = [] {
        QStringList list;
        for (char c = 'A'; c <= 'Z'; ++c)
            list << QString(QLatin1Char(c));
        list << QStringLiteral("#");
        return list;
    }();
    return titles;
}

int Pinyin::sectionIndex(const QString &text)
{
    // 26, the index of "#", the last title.
    const int other = int(sectionTitles().size()) - 1;
    if (text.isEmpty())
        return other;
    // A leading surrogate pair is read as one character, so a character above U+FFFF is classed by
    // its own script.
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : char32_t(text.at(0).unicode());
    QString letters;
    if (first < 0x80)
        letters = QString(QChar(first)).toUpper();
    else if (isHan(first))
        letters = SyllableTable::instance().syllable(first);
    if (letters.isEmpty())
        return other;
    const char16_t initial = letters.at(0).unicode();
    // Example: "张三" gives "ZHANG", initial 'Z' and index 25. "3a" gives "3", which is not a
    // letter, so index 26.
    return initial >= u'A' && initial <= u'Z' ? int(initial - u'A') : other;
}

QString Pinyin::sectionTitle(const QString &text)
{
    return sectionTitles().at(sectionIndex(text));
}

void Pinyin::warmUp()
{
    // Building the table creates the transliterator, so later calls find it ready.
    SyllableTable::instance();
}
