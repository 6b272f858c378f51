#include "core/DatePopup.h"
#include "core/Popupwindow.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/DateTaps.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QPushButton>
#include <QTest>

// The forms' date pop-up on the window, over a screen that must never get its touches: placed
// for the window's size, a date chosen by taps reaching the form.
class TestDatePopup : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    ViewController *screen = nullptr;
    int underneathTaps = 0;
    QList<QDate> confirmed;

    void makeEnvironment(const QSize &size)
    {
        env = std::make_unique<TestEnvironment>(size);
        // The app's clock: 14 June 2026, noon.
        env->clock().advance(QDateTime(QDate(2026, 6, 14), QTime(12, 0)).toMSecsSinceEpoch());
        screen = new ViewController;
        auto *underneath = new QPushButton(QStringLiteral("下面"), screen->view());
        underneath->setGeometry(QRect(QPoint(), size));
        underneathTaps = 0;
        connect(underneath, &QPushButton::clicked, this, [this] { ++underneathTaps; });
        env->window().setRootViewController(screen);
    }

    DatePopup *makePopup(DatePicker::Mode mode = DatePicker::Mode::Date)
    {
        auto *popup = new DatePopup(screen, mode);
        popup->setConfirmed(screen, [this](const QDate &date) { confirmed.append(date); });
        return popup;
    }

private Q_SLOTS:
    void init()
    {
        confirmed.clear();
        makeEnvironment(QSize(375, 667));
    }

    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    // Centred, as wide as the window allows up to 360, following the window's size.
    void placedForTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("box");
        QTest::newRow("375 x 667") << QSize(375, 667) << int(DatePicker::Mode::Date) << QRect(16, 140, 343, 387);
        QTest::newRow("320 x 568") << QSize(320, 568) << int(DatePicker::Mode::Date) << QRect(16, 90, 288, 387);
        QTest::newRow("768 x 1024") << QSize(768, 1024) << int(DatePicker::Mode::Date) << QRect(204, 318, 360, 387);
        QTest::newRow("with time, 375 x 667") << QSize(375, 667) << int(DatePicker::Mode::DateAndTime) << QRect(16, 114, 343, 439);
    }
    void placedForTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(int, mode);
        QFETCH(QRect, box);
        DatePopup *popup = makePopup(DatePicker::Mode(mode));
        popup->show();
        QVERIFY(popup->isShown());
        QVERIFY(box.width() < 375);
        // Opened at 375 x 667, then the window takes its size.
        env->window().setFixedSize(window);
        QTRY_COMPARE(popup->box()->geometry(), box);
        QCOMPARE(popup->datePicker()->geometry(), QRect(0, 0, box.width(), box.height() - 49));
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("date-popup-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // "确认" hands the date tapped to the form; "取消" and a tap on the dimmed window hand nothing.
    void aDateChosenByTapsReachesTheForm_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<QList<QDate>>("handed");
        QTest::newRow("确认") << "确认" << QList<QDate>{QDate(1990, 6, 15)};
        QTest::newRow("取消") << "取消" << QList<QDate>{};
        QTest::newRow("dimmed window") << "" << QList<QDate>{};
    }
    void aDateChosenByTapsReachesTheForm()
    {
        QFETCH(QString, close);
        QFETCH(QList<QDate>, handed);
        DatePopup *popup = makePopup();
        popup->show();
        // Nothing later than today; it opens on today.
        QCOMPARE(popup->datePicker()->maximumDate(), QDate(2026, 6, 14));
        QCOMPARE(popup->datePicker()->date(), QDate(2026, 6, 14));
        int taps = 0;
        QVERIFY(DateTaps::pickDate(popup->datePicker(), QDate(1990, 6, 15), &taps));
        QCOMPARE(taps, 5);
        QVERIFY(popup->isShown());
        if (close.isEmpty())
            UiProbe::tapAt(QPoint(187, 20));
        else
            QVERIFY(UiProbe::tapButtonIn(popup->box(), close));
        QVERIFY(!popup->isShown());
        QCOMPARE(confirmed, handed);
        QCOMPARE(underneathTaps, 0);
        // It reopens on the date last shown, on its days.
        popup->show();
        QCOMPARE(popup->datePicker()->date(), QDate(1990, 6, 15));
        QCOMPARE(popup->datePicker()->page(), DatePicker::Page::Days);
    }

    // A finger landing between the calendar's controls leaves it open.
    void aTapBetweenControlsKeepsItOpen()
    {
        DatePopup *popup = makePopup();
        popup->show();
        DatePicker *picker = popup->datePicker();
        UiProbe::tap(picker->titleButton());
        QCOMPARE(picker->page(), DatePicker::Page::Years);
        const QPoint margin = picker->mapTo(&env->window(), QPoint(3, picker->height() - 3));
        UiProbe::tapAt(margin);
        QVERIFY(popup->isShown());
        QCOMPARE(picker->page(), DatePicker::Page::Years);
        QCOMPARE(underneathTaps, 0);
    }

    // The invitation's kind: a day and a time, both by taps.
    void aDateAndTimeByTaps()
    {
        DatePopup *popup = makePopup(DatePicker::Mode::DateAndTime);
        popup->setBounds(QDate(), QDate());
        popup->show();
        QCOMPARE(popup->dateTime(), QDateTime(QDate(2026, 6, 14), QTime(12, 0)));
        int taps = 0;
        QVERIFY(DateTaps::pickDate(popup->datePicker(), QDate(2026, 12, 20), &taps));
        QCOMPARE(taps, 4);
        QVERIFY(DateTaps::pickTime(popup->datePicker(), QTime(15, 5), &taps));
        QCOMPARE(taps, 3);
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("date-popup-with-time-chosen"));
        QVERIFY(UiProbe::tapButtonIn(popup->box(), QStringLiteral("确认")));
        QCOMPARE(confirmed, QList<QDate>{QDate(2026, 12, 20)});
        QCOMPARE(popup->dateTime(), QDateTime(QDate(2026, 12, 20), QTime(15, 5)));
    }
};

QTEST_MAIN(TestDatePopup)
#include "tst_datepopup.moc"
