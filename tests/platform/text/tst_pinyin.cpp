/*
 * Checks that text is converted to upper-case pinyin and that the converted text is filed under a
 * section title. Each data row pairs a text with its expected pinyin and section, and the section
 * is taken from the pinyin. For rows that start with a Han character, the section is also taken
 * from the raw text. The title list must run A to Z and end with "#". One test runs the conversion
 * on four threads at once and counts any result that differs from the test thread's.
 */
#include "platform/text/Pinyin.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <vector>

class tst_Pinyin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pinyinAndSection_data();
    void pinyinAndSection();
    void titles();
    void sameAnswerFromManyThreads();
};

void tst_Pinyin::pinyinAndSection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<QString>("section");

    // Latin letters, digits and signs are kept and upper-cased, and emoji and non-Han letters such
    // as "é" are dropped, so "é李" gives "LI". A pinyin whose first character is not a letter files
    // under "#", as "3A" and "_BOB" do.
    QTest::newRow("chinese name") << QStringLiteral("张三") << QStringLiteral("ZHANGSAN") << QStringLiteral("Z");
    QTest::newRow("latin keeps the space") << QStringLiteral("joker q") << QStringLiteral("JOKER Q") << QStringLiteral("J");
    QTest::newRow("leading digit") << QStringLiteral("3a") << QStringLiteral("3A") << QStringLiteral("#");
    QTest::newRow("emoji dropped") << QStringLiteral("😀") << QString() << QStringLiteral("#");
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("#");
    QTest::newRow("mixed") << QStringLiteral("小王ab-1") << QStringLiteral("XIAOWANGAB-1") << QStringLiteral("X");
    QTest::newRow("other letters dropped") << QStringLiteral("é李") << QStringLiteral("LI") << QStringLiteral("L");
    QTest::newRow("phone number") << QStringLiteral("13800000001") << QStringLiteral("13800000001") << QStringLiteral("#");
    QTest::newRow("sign first") << QStringLiteral("_bob") << QStringLiteral("_BOB") << QStringLiteral("#");
    QTest::newRow("lower-case initial") << QStringLiteral("anna") << QStringLiteral("ANNA") << QStringLiteral("A");
}

void tst_Pinyin::pinyinAndSection()
{
    QFETCH(QString, text);
    QFETCH(QString, pinyin);
    QFETCH(QString, section);
    QCOMPARE(Pinyin::pinyinFromChineseString(text), pinyin);
    // Lists file by the pinyin's first letter; a Chinese text files under its initial directly.
    QCOMPARE(Pinyin::sectionTitle(Pinyin::pinyinFromChineseString(text)), section);
    // Only Han-first rows are checked on the raw text; for the other rows the expected section is
    // stated only for their pinyin.
    if (!text.isEmpty() && text.at(0).script() == QChar::Script_Han)
        QCOMPARE(Pinyin::sectionTitle(text), section);
}

void tst_Pinyin::titles()
{
    const QStringList &titles = Pinyin::sectionTitles();
    // 27 titles: A at index 0, Z at index 25, and "#" last.
    QCOMPARE(titles.size(), 27);
    QCOMPARE(titles.first(), QStringLiteral("A"));
    QCOMPARE(titles.at(25), QStringLiteral("Z"));
    QCOMPARE(titles.last(), QStringLiteral("#"));
}

// The address book converts its names on a worker while a list may convert on the UI thread.
void tst_Pinyin::sameAnswerFromManyThreads()
{
    const QString names = QStringLiteral("赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张");
    // The reference answer is computed once on the test thread, before any worker starts.
    const QString expected = Pinyin::pinyinFromChineseString(names);
    // Atomic because all four workers may increment it at the same time.
    std::atomic<int> mismatches = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures names, expected and mismatches by reference, so each thread must be
        // waited on before this function returns.
        threads.emplace_back(QThread::create([&] {
            for (int round = 0; round < 50; ++round) {
                if (Pinyin::pinyinFromChineseString(names) != expected)
                    ++mismatches;
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        QVERIFY(thread->wait(30000));
    QCOMPARE(mismatches.load(), 0);
}

QTEST_GUILESS_MAIN(tst_Pinyin)
#include "tst_pinyin.moc"
