/*
 * Tests RealtimeSearchUtil: what match returns for a query, and how the asynchronous
 * realtimeSearch delivers results. Only the latest query is answered, nothing is delivered after
 * realtimeSearchStop or once the receiver is destroyed, and a query keeps working on the list it
 * was given. A last test checks EMSearchDisplayController's results table and title above it,
 * shown only while the search is active and has text.
 */
#include "core/EMSearchBar.h"
#include "core/EMSearchDisplayController.h"
#include "core/RealtimeSearchUtil.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QThread>

namespace {
// A value that is not a string, stored in QVariant so matching has to go through a TextOf
// function.
struct Player {
    QString name;
};
} // namespace
// Needed for QVariant::fromValue and canConvert with Player.
Q_DECLARE_METATYPE(Player)

// The search helpers: what a query matches, which answers reach the screen, and the results
// table a list lays over itself.
class TestRealtimeSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

    // The TextOf used in tests: a Player's name, or an empty string for anything else.
    static QString nameOf(const QVariant &object)
    {
        return object.canConvert<Player>() ? object.value<Player>().name : QString();
    }

    // Turns results into comparable strings: Players by name, other values by toString, and an
    // empty name shown as "(none)" so the nameless Player's place in the order is visible.
    static QStringList names(const QVariantList &list)
    {
        QStringList out;
        for (const QVariant &object : list) {
            const QString name = object.canConvert<Player>() ? object.value<Player>().name : object.toString();
            out << (name.isEmpty() ? QStringLiteral("(none)") : name);
        }
        return out;
    }

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("withTextOf");
        QTest::addColumn<QStringList>("expected");
        // An empty query returns the whole source in its order, including the nameless Player.
        QTest::newRow("empty gives all in order") << QString() << true
                                                  << QStringList{"Alice", "bob", "张三", "(none)", "Bobby"};
        // Matching ignores case: "BOB" finds "bob" and "Bobby".
        QTest::newRow("capitals find lower case") << QStringLiteral("BOB") << true << QStringList{"bob", "Bobby"};
        QTest::newRow("middle of a text") << QStringLiteral("lic") << true << QStringList{"Alice"};
        QTest::newRow("chinese only by its characters") << QStringLiteral("张") << true << QStringList{"张三"};
        // Chinese names match only by their characters, not by a romanised spelling.
        QTest::newRow("pinyin is no match") << QStringLiteral("zhang") << true << QStringList();
        // "(none)" exists only in the test's output; the nameless Player itself has no text and
        // never matches.
        QTest::newRow("no text never matches") << QStringLiteral("none") << true << QStringList();
        // Without TextOf only plain strings are searched: the Player named "object foo" is left
        // out even though the name contains "o".
        QTest::newRow("without textOf: texts only") << QStringLiteral("o") << false << QStringList{"text foo"};
    }

    void matching()
    {
        QFETCH(QString, query);
        QFETCH(bool, withTextOf);
        QFETCH(QStringList, expected);
        QVariantList source;
        if (withTextOf) {
            for (const char *name : {"Alice", "bob", "张三"})
                source << QVariant::fromValue(Player{QString::fromUtf8(name)});
            source << QVariant::fromValue(Player{});  // answers no text
            source << QVariant::fromValue(Player{QStringLiteral("Bobby")});
        } else {
            source << QStringLiteral("text foo") << QVariant::fromValue(Player{QStringLiteral("object foo")}) << 42;
        }
        // Left empty when withTextOf is false.
        RealtimeSearchUtil::TextOf textOf;
        if (withTextOf)
            textOf = &TestRealtimeSearch::nameOf;
        QCOMPARE(names(RealtimeSearchUtil::match(source, query, textOf)), expected);
    }

    void quickKeystrokesEndOnTheFullText()
    {
        // Querying "abc" over this source matches only "abc".
        const QVariantList source{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("b")};
        QObject screen;
        QList<QStringList> delivered;
        RealtimeSearchUtil *util = RealtimeSearchUtil::currentUtil();
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")})
            util->realtimeSearch(source, text, {}, &screen, [&](const QVariantList &results) { delivered << names(results); });
        // Waits for the first delivery, then 50 ms more to catch any late answer from the earlier
        // queries.
        QTRY_VERIFY(!delivered.isEmpty());
        QTest::qWait(50);
        // Older answers are dropped; the last one shown is the whole text's.
        QCOMPARE(delivered.last(), QStringList{QStringLiteral("abc")});
        QCOMPARE(delivered.size(), 1);
    }

    void stoppedOrGoneAppliesNothing()
    {
        const QVariantList source{QStringLiteral("abc")};
        bool applied = false;
        RealtimeSearchUtil *util = RealtimeSearchUtil::currentUtil();
        QObject screen;
        util->realtimeSearch(source, QStringLiteral("a"), {}, &screen, [&](const QVariantList &) { applied = true; });
        // Stops the pending query before its worker can deliver.
        util->realtimeSearchStop();
        auto gone = std::make_unique<QObject>();
        QTest::qWait(100);
        QVERIFY(!applied);
        util->realtimeSearch(source, QStringLiteral("a"), {}, gone.get(), [&](const QVariantList &) { applied = true; });
        // The receiver is destroyed before the result arrives, so the callback must not run.
        gone.reset();
        QTest::qWait(100);
        QVERIFY(!applied);
        // Nothing without a block, and no crash.
        util->realtimeSearch(source, QStringLiteral("a"), {}, &screen, {});
    }

    // The screen rebuilds its list while the worker matches: each query has its own copy.
    void listChangedMidQuery()
    {
        // 20000 entries keep the worker busy while the list is changed below.
        QVariantList source;
        for (int i = 0; i < 20000; ++i)
            source << QStringLiteral("player %1").arg(i);
        QObject screen;
        QVariantList last;
        RealtimeSearchUtil::TextOf slow = [](const QVariant &object) { return object.toString(); };
        RealtimeSearchUtil::currentUtil()->realtimeSearch(source, QStringLiteral("9999"), slow, &screen,
                                                          [&](const QVariantList &results) { last = results; });
        for (int i = 0; i < 1000; ++i) {
            source.removeLast();
            source.prepend(QStringLiteral("new"));
        }
        source.clear();
        // Among 0..19999 only 9999 and 19999 contain "9999", so two results show the query kept
        // the original list.
        QTRY_COMPARE(last.size(), 2);  // "player 9999" and "player 19999"
    }

    void resultsTableDefaults()
    {
        auto *screen = new ViewController;
        env->window().setRootViewController(screen);
        auto *bar = new EMSearchBar(screen->view());
        bar->setGeometry(0, 0, 320, 44);
        // Allocated with new and parented to the screen, so it goes away when the screen is
        // deleted at the end.
        auto &results = *new EMSearchDisplayController(bar, screen);  // the screen's child
        results.resultsSource() = {QStringLiteral("a"), QStringLiteral("b")};
        results.reloadData();
        QTableView *table = results.searchResultsTableView();
        QCOMPARE(table->model()->rowCount(), 2);
        // Each row carries an index widget.
        QVERIFY(table->indexWidget(table->model()->index(0, 0)));  // a blank cell
        QCOMPARE(table->rowHeight(0), 50);
        QVERIFY(!results.canEditRow(table->model()->index(0, 0)));
        // Shown once the member searches with text.
        env->window().show();
        bar->textField()->setFocus();
        results.setActive(true);
        // Active with an empty bar, the table stays hidden; typing "a" shows it.
        QVERIFY(!table->isVisible());
        bar->setText(QStringLiteral("a"));
        QVERIFY(table->isVisible());
        // The title "searchResults" heads the results, right under the bar.
        QLabel *title = results.searchResultsTitleLabel();
        QVERIFY(title->isVisible());
        QCOMPARE(title->text(), Localization::text("searchResults"));
        QCOMPARE(title->geometry(), QRect(0, 44, screen->view()->width(), EMSearchDisplayController::kTitleHeight));
        // The table starts right below the title.
        QCOMPARE(table->geometry().top(), 44 + EMSearchDisplayController::kTitleHeight);
        // Deactivating hides both the table and the title.
        results.setActive(false);
        QVERIFY(!table->isVisible());
        QVERIFY(!title->isVisible());
        env->window().setRootViewController(nullptr);
        delete screen;
    }
};

QTEST_MAIN(TestRealtimeSearch)
#include "tst_realtimesearch.moc"
