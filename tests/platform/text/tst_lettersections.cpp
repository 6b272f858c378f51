/*
 * Tests LetterSections::file, which files records into one list per Pinyin section title, using a
 * key the caller makes from each record and an ordering the caller gives. Helpers file names by
 * the initial of their pinyin and print the non-empty groups as "title:names" for comparison. The
 * tests cover which section each kind of name lands in, a caller's own ordering, and how often the
 * key function runs. A final run reports timings for 5000 names.
 */
#include "platform/text/LetterSections.h"
#include "platform/text/Pinyin.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
using Entry = LetterSections::Entry<QString>;

// Names filed by their own pinyin, in the order of the letter lists.
QList<QStringList> byPinyinInitial(const QStringList &names)
{
    return LetterSections::file(names, [](const QString &name) { return Pinyin::pinyinFromChineseString(name); },
                                LetterSections::byInitial<QString>);
}

// The non-empty groups as "title:name,name".
QStringList shown(const QList<QStringList> &groups)
{
    QStringList out;
    // file() returns one list per title, so list i belongs to sectionTitles().at(i).
    for (qsizetype section = 0; section < groups.size(); ++section) {
        if (!groups.at(section).isEmpty())
            out << Pinyin::sectionTitles().at(section) + u':' + groups.at(section).join(u',');
    }
    return out;
}
} // namespace

class tst_LetterSections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filing_data();
    void filing();
    void ownOrder();
    void keyMadeOncePerRecord();
    void benchmarkSectioning();
};

void tst_LetterSections::filing_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("none") << QStringList() << QStringList();
    // "#" orders by the first character too: an empty key first.
    QTest::newRow("chinese, latin, digit, empty, emoji")
        << QStringList{QStringLiteral("张三"), QStringLiteral("joker q"), QStringLiteral("3a"), QString(), QStringLiteral("😀")}
        << QStringList{QStringLiteral("J:joker q"), QStringLiteral("Z:张三"), QStringLiteral("#:,😀,3a")};
    // Only the initial orders; names of one initial keep their order.
    QTest::newRow("equal initials keep their order")
        << QStringList{QStringLiteral("zoe"), QStringLiteral("赵"), QStringLiteral("Zack"), QStringLiteral("anna")}
        << QStringList{QStringLiteral("A:anna"), QStringLiteral("Z:zoe,赵,Zack")};
    // Ann comes before amy only because it comes first in the input; case neither splits nor
    // reorders the A section.
    QTest::newRow("lower case files with upper") << QStringList{QStringLiteral("bob"), QStringLiteral("Ann"), QStringLiteral("amy")}
                                                 << QStringList{QStringLiteral("A:Ann,amy"), QStringLiteral("B:bob")};
}

void tst_LetterSections::filing()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, groups);
    const QList<QStringList> filed = byPinyinInitial(names);
    // Even with no names there is a list for every title.
    QCOMPARE(filed.size(), Pinyin::sectionTitles().size());
    QCOMPARE(shown(filed), groups);
    QStringList titles;
    for (const QString &group : groups)
        titles << group.section(u':', 0, 0);
    QCOMPARE(LetterSections::nonEmptyTitles(filed), titles);
}

void tst_LetterSections::ownOrder()
{
    // A list may order by the whole key (the chooser: user names as text).
    const QStringList names{QStringLiteral("13800000003"), QStringLiteral("13800000001"), QStringLiteral("b2"), QStringLiteral("B1")};
    const QList<QStringList> filed = LetterSections::file(names, [](const QString &name) { return name; },
                                                          [](const Entry &a, const Entry &b) {
                                                              return a.key.compare(b.key, Qt::CaseInsensitive) < 0;
                                                          });
    // The whole-key, case-insensitive order puts B1 before b2, and both file under B. Names
    // starting with digits go to #.
    QCOMPARE(shown(filed), (QStringList{QStringLiteral("B:B1,b2"), QStringLiteral("#:13800000001,13800000003")}));
}

void tst_LetterSections::keyMadeOncePerRecord()
{
    int keys = 0;
    QStringList names;
    // Names run from n199 down to n0, the reverse of their sorted order, so sorting has to move
    // every one.
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("n%1").arg(199 - i);
    const QList<QStringList> filed = LetterSections::file(
        names,
        [&keys](const QString &name) {
            ++keys;
            return name;
        },
        [](const Entry &a, const Entry &b) { return a.key < b.key; });
    // 200 calls for 200 names shows that a key is made once per record, not once per comparison.
    QCOMPARE(keys, 200);
    // Plain string comparison puts n0 first, then n1, n10, n100.
    QCOMPARE(filed.at(Pinyin::sectionIndex(QStringLiteral("n"))).first(), QStringLiteral("n0"));
}

// Not a timed test: the figure goes to the report.
void tst_LetterSections::benchmarkSectioning()
{
    const QString han = QStringLiteral("赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜");
    QStringList names;
    for (int i = 0; i < 5000; ++i) {
        // A third of the names are two Han characters, a third are "player" plus i, and a third
        // are 1390000 followed by i padded to four digits; i = 2, for example, gives 13900000002.
        if (i % 3 == 0)
            names << QString(han.at(i % han.size())) + han.at((i / 7) % han.size());
        else if (i % 3 == 1)
            names << QStringLiteral("player%1").arg(i);
        else
            names << QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    QElapsedTimer timer;
    timer.start();
    // Making the transliterator is timed apart, so the two sectioning runs measure filing alone.
    Pinyin::warmUp();
    const qint64 warmUp = timer.nsecsElapsed();
    timer.restart();
    const QList<QStringList> filed = byPinyinInitial(names);
    const qint64 first = timer.nsecsElapsed();
    timer.restart();
    // The second run with the same names shows the cost once any first-use work is done.
    byPinyinInitial(names);
    const qint64 again = timer.nsecsElapsed();
    qsizetype total = 0;
    for (const QStringList &group : filed)
        total += group.size();
    // The groups hold 5000 names in all, as many as went in.
    QCOMPARE(total, 5000);
    qInfo("making the transliterator: %.2f ms; sectioning 5000 names: %.2f ms, again: %.2f ms", warmUp / 1e6, first / 1e6,
          again / 1e6);
}

QTEST_GUILESS_MAIN(tst_LetterSections)
#include "tst_lettersections.moc"
