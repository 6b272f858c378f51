/*
 * Tests the address-book invitation screen against a stubbed address-book source. It checks the
 * row model built from each person, the sorting into titled sections, filtering by typed text, and
 * which row widgets exist while scrolling. It also checks inviting by SMS through a fake composer
 * or a URL handler, and reading a vCard file when no source is set. init installs a source closure
 * that returns the member `book` on every read and counts reads in `readings`, so a test may
 * replace `book` before calling open(). open() pushes a new controller and waits for loading to
 * finish; cleanup detaches and destroys the navigation before the environment.
 */
#include "contacts/AddressBookController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/kits/AddressBook.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/VisibleRowWidgets.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeMessageComposer.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QUrlQuery>

namespace {
// Builds a person with only the given fields filled; phones and emails default to empty lists,
// which is how the sample book makes a contact with no number.
AddressBookPerson person(qint64 id, const QString &composite, const QString &first, const QString &last,
                         const QStringList &phones = {}, const QStringList &emails = {})
{
    AddressBookPerson p;
    p.recordId = id;
    p.compositeName = composite;
    p.firstName = first;
    p.lastName = last;
    p.phoneNumbers = phones;
    p.emails = emails;
    return p;
}

// Six persons chosen to hit one naming case each: a composite Chinese name with two numbers, first
// plus last, a name starting with a digit, no name at all, a last name only, and a second Chinese
// name. model_data indexes them by position 0–4 and invite picks them by record id 1 and 3.
QList<AddressBookPerson> sampleBook()
{
    return {person(1, QStringLiteral("张三"), {}, {}, {QStringLiteral("138 0000-0001"), QStringLiteral("13900000001")}),
            person(2, {}, QStringLiteral("anna"), QStringLiteral("Lee"), {QStringLiteral("13700000002")}),
            person(3, QStringLiteral("3号牌友"), {}, {}, {}),
            person(4, {}, {}, {}, {QStringLiteral("13600000004")}),
            person(5, {}, {}, QStringLiteral("Zhou"), {QStringLiteral("13500000005")}),
            person(6, QStringLiteral("赵四"), {}, {}, {QStringLiteral("13400000006")})};
}

// Flattens the sections in order into one list of names, so a single comparison checks both the
// section order and the order inside each section; an empty section adds nothing.
QStringList names(const AddressBookController::Sections &sections)
{
    QStringList out;
    for (const auto &section : sections)
        for (const AddressBookModel &contact : section)
            out << contact.name;
    return out;
}
} // namespace

// The address-book invitations: reading and filing the book, filtering, inviting by SMS.
class TestAddressBook : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owns the pushed controllers; the window only gets a pointer to it, which is why cleanup
    // clears the window's root first.
    std::unique_ptr<NavigationController> navigation;
    // A QPointer, so it reads as null if the controller is deleted rather than dangling.
    QPointer<AddressBookController> screen;
    // Read by the source closure at each call, not copied at install time, so tests that rebuild
    // it before open() change what the screen loads.
    QList<AddressBookPerson> book;
    // Counts calls to the source closure; invite compares it before and after sending to prove the
    // book was read again.
    int readings = 0;

    // Makes a fresh controller on each call and pushes it without animation.
    void open()
    {
        screen = new AddressBookController;
        navigation->pushViewController(screen, false);
        // Polls until the controller shows no waiting hints, so the rows exist before the test
        // reads them.
        QTRY_VERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        book = sampleBook();
        readings = 0;
        // The closure captures this and builds a new reading each time, so every read reflects the
        // current `book`.
        AddressBook::shared()->setSource([this] {
            ++readings;
            AddressBookReading reading;
            // Both flags are set, so the controller takes the path where a book exists and access
            // is granted.
            reading.hasBook = reading.accessGranted = true;
            reading.persons = book;
            return reading;
        });
        navigation = std::make_unique<NavigationController>(new ViewController);
        env->window().setRootViewController(navigation.get());
        env->window().show();
    }

    // The window's root is cleared before the navigation is destroyed, so the window never refers
    // to a deleted controller.
    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        navigation.reset();
        env.reset();
    }

    // Each row gives a sample index and the expected display name, uppercased pinyin key and kept
    // number. Row 0 shows that, of "138 0000-0001" and "13900000001", the last number is kept. The
    // nameless row gets "#" as its key, and a last name alone becomes the name without a
    // placeholder for the missing first name.
    void model_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("namePY");
        QTest::addColumn<QString>("tel");
        QTest::newRow("chinese, last number kept") << 0 << QStringLiteral("张三") << QStringLiteral("ZHANGSAN") << QStringLiteral("13900000001");
        QTest::newRow("first and last") << 1 << QStringLiteral("anna Lee") << QStringLiteral("ANNA LEE") << QStringLiteral("13700000002");
        QTest::newRow("digit first, no number") << 2 << QStringLiteral("3号牌友") << QStringLiteral("3HAOPAIYOU") << QString();
        QTest::newRow("nameless") << 3 << QString() << QStringLiteral("#") << QStringLiteral("13600000004");
        QTest::newRow("last name only: no (null)") << 4 << QStringLiteral("Zhou") << QStringLiteral("ZHOU") << QStringLiteral("13500000005");
    }

    void model()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, namePY);
        QFETCH(QString, tel);
        // modelFromPerson is static, so no screen is opened for these rows.
        const AddressBookModel model = AddressBookController::modelFromPerson(book.at(index));
        QCOMPARE(model.name, name);
        QCOMPARE(model.namePY, namePY);
        QCOMPARE(model.tel, tel);
        // Every model gets an 80×80 head image whatever the person has.
        QCOMPARE(model.headImage.size(), QSize(80, 80));
    }

    // The sample falls into three sections: "anna Lee" under A; 张三, Zhou and 赵四 under Z; and the
    // nameless person and 3号牌友 under "#", which comes after the letters.
    void sortAndIndex()
    {
        QList<AddressBookModel> contacts;
        for (const AddressBookPerson &p : book)
            contacts << AddressBookController::modelFromPerson(p);
        QStringList titles;
        const AddressBookController::Sections sections = AddressBookController::sortDataArray(contacts, &titles);
        QCOMPARE(titles, (QStringList{"A", "Z", "#"}));
        // Within "#" the initial orders: "#" (no name) before "3".
        QCOMPARE(names(sections), (QStringList{"anna Lee", "张三", "Zhou", "赵四", "", "3号牌友"}));
    }

    // Each row gives the typed text, the expected section titles and the expected names in order.
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty: all") << QString() << QStringList{"A", "Z", "#"}
                                    << QStringList{"anna Lee", "张三", "Zhou", "赵四", "", "3号牌友"};
        // Lower-case "zhang" finds 张三, so matching against the pinyin key ignores case.
        QTest::newRow("lower-case pinyin") << QStringLiteral("zhang") << QStringList{"Z"} << QStringList{"张三"};
        QTest::newRow("chinese name") << QStringLiteral("赵") << QStringList{"Z"} << QStringList{"赵四"};
        // Every sample number contains seven zeros in a row (e.g. 13700000002), so all contacts
        // with a number match. The nameless contact appears as "", and 3号牌友, which has no number,
        // is the only one left out.
        QTest::newRow("digits in the number") << QStringLiteral("0000000") << QStringList{"A", "Z", "#"}
                                              << QStringList{"anna Lee", "张三", "Zhou", "赵四", ""};
        QTest::newRow("no number: by name only") << QStringLiteral("牌友") << QStringList{"#"} << QStringList{"3号牌友"};
        QTest::newRow("no match") << QStringLiteral("xyz") << QStringList() << QStringList();
        // An emoji has no pinyin and appears in no name or number, so nothing is shown and no
        // titles remain.
        QTest::newRow("signs: no pinyin, no match") << QStringLiteral("😀") << QStringList() << QStringList();
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, found);
        open();
        // Setting the search text alone refilters the data source, the index bar and the model,
        // with no other step.
        screen->searchBar()->setText(text);
        QCOMPARE(screen->dataSourceTitles(), titles);
        QCOMPARE(screen->indexBar()->titles(), titles);
        QCOMPARE(names(screen->dataSource()), found);
        // The model holds one title row per section plus one row per contact; with empty text that
        // is 3 + 6 = 9 rows.
        QCOMPARE(screen->model()->rowCount(), int(titles.size() + found.size()));
        // The screen image is compared only for the unfiltered book.
        if (text.isEmpty())
            VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("tour-addressbook"));
    }

    // Record 3 has no number and stops at a toast before any composer request. With canSend false
    // an alert appears instead of a request. The composer results 0, 1 and 2 each map to one alert
    // message, and result 7 gives no alert at all.
    void invite_data()
    {
        QTest::addColumn<qint64>("record");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("alert");
        QTest::newRow("no number") << qint64(3) << true << -1 << QStringLiteral("获取号码失败") << QString();
        QTest::newRow("cannot send") << qint64(1) << false << -1 << QString() << QStringLiteral("设备没有短信功能");
        QTest::newRow("cancelled") << qint64(1) << true << 0 << QString() << QStringLiteral("发送取消");
        QTest::newRow("sent") << qint64(1) << true << 1 << QString() << QStringLiteral("发送成功");
        QTest::newRow("failed") << qint64(1) << true << 2 << QString() << QStringLiteral("发送失败");
        QTest::newRow("other result: no alert") << qint64(1) << true << 7 << QString() << QString();
    }

    // A long book makes a screenful of rows, at the top and wherever it is scrolled, and
    // a search makes them again for what it shows.
    void longBookRowsOnlyInView()
    {
        // 300 persons named 牌友0000 to 牌友0299 with numbers 13900000000 to 13900000299; arg pads i
        // to four digits with zeros.
        book.clear();
        for (int i = 0; i < 300; ++i)
            book << person(100 + i, QStringLiteral("牌友%1").arg(i, 4, 10, QLatin1Char('0')), {}, {},
                           {QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'))});
        open();
        // All names share one first character, so they fall into one section: 300 contact rows
        // plus 1 title row.
        QTRY_COMPARE(screen->model()->rowCount(), 300 + 1);
        QTableView *table = screen->tableView();
        // Upper bound on made widgets: rows that fit the viewport at 22 px each, plus margin rows
        // above and below. For example, a 440 px viewport with a 44 px margin gives 20 + 2 × 3 =
        // 26.
        const int limit = table->viewport()->height() / 22 + 2 * (VisibleRowWidgets::kMargin / 22 + 1);
        const auto widgets = [this, table] {
            // Flushes pending deferred deletions, so widgets released with deleteLater are no
            // longer counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            int count = 0;
            for (int row = 0; row < screen->model()->rowCount(); ++row)
                count += table->indexWidget(screen->model()->index(row, 0)) ? 1 : 0;
            return count;
        };
        QVERIFY(widgets() > 0);
        QVERIFY(widgets() <= limit);
        // Scrolled to the end: the rows in view have their contacts' widgets.
        QTRY_VERIFY(table->verticalScrollBar()->maximum() > 0);
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        QVERIFY(widgets() <= limit);
        // The last model row is the last contact; its widget's "name" label must match the row's
        // display text.
        const int last = screen->model()->rowCount() - 1;
        QWidget *row = table->indexWidget(screen->model()->index(last, 0));
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("name"))->text(), screen->model()->index(last, 0).data().toString());
        // After scrolling to the end, row 1 (the first contact) has no widget left.
        QVERIFY(!table->indexWidget(screen->model()->index(1, 0)));
        // "牌友02" matches 牌友0200 to 牌友0299, so 100 contacts remain plus one title row.
        screen->searchBar()->setText(QStringLiteral("牌友02"));
        QTRY_COMPARE(screen->model()->rowCount(), 1 + 100);
        QVERIFY(widgets() <= limit);
        row = table->indexWidget(screen->model()->index(1, 0));
        QVERIFY(row);
        QVERIFY(row->findChild<QLabel *>(QStringLiteral("name"))->text().startsWith(QStringLiteral("牌友02")));
    }

    // handled is what the URL handler returns, and each value expects its own alert message.
    void inviteOnTheDesktop_data()
    {
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("alert");
        QTest::newRow("a messaging app takes it") << true << QStringLiteral("发送成功");
        QTest::newRow("no handler") << false << QStringLiteral("设备没有短信功能");
    }

    // At another window width the rows are made again: "邀请" 20 in from the row's right end.
    void rowsFollowTheWidth()
    {
        open();
        // Checked at two widths, so the second resize proves rows are rebuilt rather than kept
        // from the first layout.
        for (const int width : {320, 414}) {
            QVERIFY(UiProbe::resizeWindow(&env->window(), QSize(width, env->window().height())));
            // Waits until the row for record 1 has been made again after the resize.
            QTRY_VERIFY(screen->tableView()->indexWidget(screen->model()->index(screen->rowOfRecord(1), 0)));
            QWidget *row = screen->tableView()->indexWidget(screen->model()->index(screen->rowOfRecord(1), 0));
            QPushButton *invite = nullptr;
            // If more than one button carries the text, the last one found is used.
            for (QPushButton *button : row->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("邀请"))
                    invite = button;
            QVERIFY(invite);
            // QRect::right() is left + width − 1, hence the +1 to get the button's right edge in
            // pixels.
            QCOMPARE(invite->geometry().right() + 1, screen->tableView()->viewport()->width() - 20);
        }
    }

    // "邀请" on a desktop: the contact's number and the invitation go out as an "sms:" link.
    void inviteOnTheDesktop()
    {
        QFETCH(bool, handled);
        QFETCH(QString, alert);
        QList<QUrl> handed;
        // The handler records every URL it gets and reports whether it was handled; `handed` lives
        // until the end of the test.
        UrlOpener::shared()->setHandler([&handed, handled](const QUrl &url) {
            handed.append(url);
            return handled;
        });
        open();
        // Only record 1's number contains "1390", so the search leaves that one contact.
        screen->searchBar()->setText(QStringLiteral("1390"));
        const int row = screen->rowOfRecord(1);
        QVERIFY(row >= 0);
        QVERIFY(UiProbe::tapButtonIn(screen->tableView()->indexWidget(screen->model()->index(row, 0)), QStringLiteral("邀请")));
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().scheme(), QStringLiteral("sms"));
        // The path is the kept number, the last of record 1's two numbers.
        QCOMPARE(handed.first().path(), QStringLiteral("13900000001"));
        QCOMPARE(QUrlQuery(handed.first()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("测试发短信"));
        QVERIFY(UiProbe::alert());
        QCOMPARE(UiProbe::alert()->title(), QStringLiteral("提示信息"));
        QCOMPARE(UiProbe::alert()->message(), alert);
        // Clears the handler so later tests don't call a lambda capturing this test's local list.
        UrlOpener::shared()->setHandler({});
    }

    void invite()
    {
        QFETCH(qint64, record);
        QFETCH(bool, canSend);
        QFETCH(int, result);
        QFETCH(QString, toast);
        QFETCH(QString, alert);
        FakeMessageComposer composer(canSend);
        open();
        // Record 3 has no number, so it is found by name: 3号牌友 is the only name containing "牌友".
        // Record 1 is found by its number. Either way exactly one contact is shown, as checked
        // below.
        const QString typed = record == 3 ? QStringLiteral("牌友") : QStringLiteral("1390");
        screen->searchBar()->setText(typed);
        const QStringList shownBefore = names(screen->dataSource());
        QCOMPARE(shownBefore.size(), 1);
        // Taken after filtering, so it counts only reads caused by the invitation.
        const int before = readings;
        const int row = screen->rowOfRecord(record);
        QVERIFY(row >= 0);
        QWidget *cell = screen->tableView()->indexWidget(screen->model()->index(row, 0));
        QVERIFY(UiProbe::tapButtonIn(cell, QStringLiteral("邀请")));
        if (!toast.isEmpty()) {
            QCOMPARE(UiProbe::toastText(&env->window()), toast);
            QVERIFY(composer.requests().isEmpty());
            return;
        }
        if (!canSend) {
            QVERIFY(UiProbe::alert());
            QCOMPARE(UiProbe::alert()->title(), QStringLiteral("提示信息"));
            QCOMPARE(UiProbe::alert()->message(), alert);
            QVERIFY(composer.requests().isEmpty());
            return;
        }
        QCOMPARE(composer.requests().size(), 1);
        QCOMPARE(composer.requests().first().recipients, QStringList{QStringLiteral("13900000001")});
        QCOMPARE(composer.requests().first().body, QStringLiteral("测试发短信"));
        QCOMPARE(composer.requests().first().title, QStringLiteral("测试短信"));
        // Simulates the composer closing with the given result code.
        composer.finish(result);
        if (alert.isEmpty()) {
            QCOMPARE(UiProbe::alert(), nullptr);
        } else {
            QVERIFY(UiProbe::alert());
            QCOMPARE(UiProbe::alert()->message(), alert);
        }
        // Read again, with the typed text still applied.
        QTRY_COMPARE(readings, before + 1);
        QTRY_VERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        QCOMPARE(screen->searchBar()->text(), typed);
        QCOMPARE(names(screen->dataSource()), shownBefore);
    }

    void noBook()
    {
        // With no source set, the book is read from the file named by the AddressBookFile setting,
        // here one that doesn't exist.
        AddressBook::shared()->setSource({});
        BuildSettings::setValue(QStringLiteral("AddressBookFile"), env->root() + QStringLiteral("/missing.vcf"));
        open();
        QVERIFY(screen->emptyLabel()->isVisible());
        QCOMPARE(screen->emptyLabel()->text(), QStringLiteral("本机没有手机通讯录"));
        QCOMPARE(screen->model()->rowCount(), 0);
        // Clears the setting so later tests don't read the missing path.
        BuildSettings::reset();
    }

    void vCardFile()
    {
        const QString path = env->root() + QStringLiteral("/book.vcf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first card has two numbers and an email. The second has a structured N field and a
        // TEL line folded onto a continuation line that starts with a space. Then come an empty
        // card and a line outside any card.
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nTEL;TYPE=CELL:138-0000-0009\r\nTEL:13800000010\r\n"
                   "EMAIL:w@example.com\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nTEL:1390\r\n 0000011\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nEND:VCARD\r\n"
                   "garbage without a card\r\n");
        file.close();
        AddressBook::shared()->setSource({});
        BuildSettings::setValue(QStringLiteral("AddressBookFile"), path);
        const AddressBookReading reading = AddressBook::shared()->readAll();
        BuildSettings::reset();
        QVERIFY(reading.hasBook);
        // Only the two cards with content become persons; the empty card and the stray line add
        // none.
        QCOMPARE(reading.persons.size(), 2);
        QCOMPARE(reading.persons.at(0).compositeName, QStringLiteral("王五"));
        // Numbers keep their hyphens as written in the file.
        QCOMPARE(reading.persons.at(0).phoneNumbers, (QStringList{"138-0000-0009", "13800000010"}));
        QCOMPARE(reading.persons.at(1).firstName, QStringLiteral("John"));
        QCOMPARE(reading.persons.at(1).lastName, QStringLiteral("Smith"));
        // The folded line is joined back to "13900000011" before it is stored.
        QCOMPARE(reading.persons.at(1).phoneNumbers, QStringList{QStringLiteral("13900000011")});
        // The second card read gets record id 2.
        QCOMPARE(reading.persons.at(1).recordId, 2);
    }

    void modelPassesTheTester()
    {
        open();
        // The tester checks the model's consistency through a filter to "z" and back to empty
        // text.
        QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        screen->searchBar()->setText(QStringLiteral("z"));
        screen->searchBar()->setText(QString());
    }
};

QTEST_MAIN(TestAddressBook)
#include "tst_contacts_addressbook.moc"
