/*
 * Checks that Localization::text translates a known key after install() has run, and returns the
 * key itself when no translation exists, so a missing entry shows up as its key instead of blank
 * text.
 */
#include "platform/foundation/Localization.h"

#include <QTest>

class TestLocalization : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Localization::install(); }

    void lookups_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("translated") << "prompt" << QStringLiteral("提示");
        QTest::newRow("missing shows the key") << "velmora.test.untranslated" << "velmora.test.untranslated";
    }

    void lookups()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(Localization::text(key), expected);
    }
};

QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
