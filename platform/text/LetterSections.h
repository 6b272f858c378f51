#pragma once

#include "platform/text/Pinyin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

// The letter groups of people lists: records filed under Pinyin::sectionTitles() ("A" ... "Z",
// "#") by the first character of a key text, each group ordered stably.
//
// A record's key is made once (a pinyin is costly: never make it per comparison); the order
// compares the keyed entries.
class LetterSections {
public:
    template<typename Record>
    struct Entry {
        QString key;
        Record record;
    };

    // One group per title of Pinyin::sectionTitles(), empty ones included. `keyOf(record)` is
    // the text a record is filed by (empty or not a letter: "#"); `lessThan(entryA, entryB)`
    // orders a group, equal entries keeping the records' order.
    template<typename Record, typename KeyOf, typename LessThan>
    static QList<QList<Record>> file(const QList<Record> &records, KeyOf keyOf, LessThan lessThan)
    {
        const QStringList &titles = Pinyin::sectionTitles();
        QList<QList<Entry<Record>>> keyed(titles.size());
        for (const Record &record : records) {
            QString key = keyOf(record);
            const int section = Pinyin::sectionIndex(key);
            keyed[section].append(Entry<Record>{std::move(key), record});
        }
        QList<QList<Record>> groups(titles.size());
        for (qsizetype section = 0; section < keyed.size(); ++section) {
            QList<Entry<Record>> &entries = keyed[section];
            std::stable_sort(entries.begin(), entries.end(), lessThan);
            groups[section].reserve(entries.size());
            for (Entry<Record> &entry : entries)
                groups[section].append(std::move(entry.record));
        }
        return groups;
    }

    // The order of the letter lists: by the upper-cased first character of the key alone.
    template<typename Record>
    static bool byInitial(const Entry<Record> &a, const Entry<Record> &b)
    {
        return initial(a.key) < initial(b.key);
    }

    // The titles of the groups that hold records, in index order (for the letter index).
    template<typename Record>
    static QStringList nonEmptyTitles(const QList<QList<Record>> &groups)
    {
        QStringList titles;
        const QStringList &all = Pinyin::sectionTitles();
        for (qsizetype section = 0; section < groups.size() && section < all.size(); ++section) {
            if (!groups.at(section).isEmpty())
                titles.append(all.at(section));
        }
        return titles;
    }

    // The upper-cased first character of `key`; a null character for an empty key.
    static QChar initial(const QString &key) { return key.isEmpty() ? QChar() : key.at(0).toUpper(); }
};
