/*
 * Tests four pop-up types on a 320x568 window: the shared pop-up host, the agreement dialog, the
 * shared image viewer and the plain alert. Each test gets a fresh TestEnvironment whose root
 * screen is covered by one button that counts clicks, and nearly every test expects that count to
 * stay at 0, so no touch passes through a pop-up. Image tests fill the cache directly or have the
 * test server reply, then read the viewer's state. Timed steps use env->clock(), so a close or a
 * fade happens at an exact millisecond.
 */
#include "core/AgreementView.h"
#include "core/AppConfig.h"
#include "core/EnlargeImage.h"
#include "core/Popupwindow.h"
#include "core/showAlertWithoutTitle.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QBuffer>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// Stands in for the screen that asks for agreement, keeping every callback in order so a test can
// check that exactly one answer arrived and what it was.
class PublishingScreen : public QObject, public AgreementViewDelegate {
public:
    // One entry per callback; empty means the dialog has not answered yet.
    QList<bool> answers;
    void callBackAgreementView(bool agreed) override { answers.append(agreed); }
};

// Encodes an 8x8 image of one colour as PNG bytes, used both to seed the image cache and as a
// server reply body; reading pixel (4,4) later gives back this colour.
QByteArray png(const QColor &colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the first visible AgreementView under the key window, or nullptr; it only tells whether
// the dialog is showing, not whether it was deleted, which is why tests also use a QPointer.
AgreementView *shownAgreement()
{
    for (auto *view : Window::keyWindow()->findChildren<AgreementView *>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}
} // namespace

// The pop-up host, the agreement dialog, the image viewer and the plain alert, on a 320x568
// window over a screen whose button must never get a touch meant for them.
class TestPopups : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owned by the test: created in makeEnvironment and deleted in cleanup.
    ViewController *screen = nullptr;
    // Clicks on the full-window button under the screen; a non-zero value means a touch meant for
    // a pop-up reached the screen.
    int underneathTaps = 0;

    // Builds the window at the given size and covers the root screen with one button, resetting
    // the tap count; agreementLayout calls it again to rebuild at another size.
    void makeEnvironment(const QSize &size)
    {
        env = std::make_unique<TestEnvironment>(size);
        screen = new ViewController;
        auto *underneath = new QPushButton(QStringLiteral("下面"), screen->view());
        underneath->setGeometry(QRect(QPoint(), size));
        underneathTaps = 0;
        connect(underneath, &QPushButton::clicked, this, [this] { ++underneathTaps; });
        env->window().setRootViewController(screen);
    }

private Q_SLOTS:
    void init() { makeEnvironment(QSize(320, 568)); }

    // Detaches the root controller before deleting it, then drops the environment, so the window
    // never refers to a deleted controller.
    void cleanup()
    {
        env->window().setRootViewController(nullptr);
        delete screen;
        env.reset();
    }

    // Each row names a point from the map in popupTouches, whether the tap closes the host, and
    // how often the box's own button should fire.
    void popupTouches_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("buttonTaps");

        // Taps on the dimmed area and on the box's bare background close the host; taps on the
        // date editor and the button are handled by those widgets and leave it open.
        QTest::newRow("dimmed area") << "dimmed" << true << 0;
        QTest::newRow("the box's blank background") << "box" << true << 0;
        QTest::newRow("the date picker") << "picker" << false << 0;
        QTest::newRow("a button that leaves it open") << "button" << false << 1;
    }

    void popupTouches()
    {
        QFETCH(QString, target);
        QFETCH(bool, closes);
        QFETCH(int, buttonTaps);

        // A date form's box, 280 x 202.5 near the middle of the screen.
        auto *box = new QWidget;
        // In window terms the box spans x 20..299 and y 183..384; the tap points below are chosen
        // against these bounds.
        box->setGeometry(20, 183, 280, 202);
        auto *date = new QDateEdit(box);
        date->setGeometry(10, 10, 260, 120);
        auto *button = new QPushButton(QStringLiteral("确定"), box);
        button->setGeometry(150, 150, 120, 40);
        int taps = 0;
        connect(button, &QPushButton::clicked, this, [&taps] { ++taps; });

        Popupwindow *host = Popupwindow::shareInstance();
        // The call returns the host itself and shows it at once.
        QCOMPARE(host->setShowContentView(box), host);
        QVERIFY(host->isShown());
        // The host's view fills the window, while the box keeps the geometry it was given rather
        // than being laid out again.
        QCOMPARE(host->view()->geometry(), env->window().rect());
        QCOMPARE(box->geometry(), QRect(20, 183, 280, 202));

        // Worked against the box: (160,60) lies above it; the date editor covers x 30..289, y
        // 193..312; the button covers x 170..289, y 333..372; so (40,360) hits only the box's
        // background and (200,350) hits the button.
        const QMap<QString, QPoint> points{{"dimmed", QPoint(160, 60)},
                                           {"box", QPoint(40, 360)},
                                           {"picker", QPoint(100, 250)},
                                           {"button", QPoint(200, 350)}};
        UiProbe::tapAt(points.value(target));
        // The shown flag and the view's visibility change together.
        QCOMPARE(host->isShown(), !closes);
        QCOMPARE(host->view()->isVisible(), !closes);
        QCOMPARE(taps, buttonTaps);
        QCOMPARE(underneathTaps, 0);
    }

    // Covers the content rules: nullptr on a hidden host keeps it hidden, nullptr on a shown host
    // keeps the current content, and new content replaces the old one.
    void popupReplacesItsContent()
    {
        Popupwindow *host = Popupwindow::shareInstance();
        host->setShowContentView(nullptr);
        QVERIFY(!host->isShown());

        QPointer<QWidget> first = new QWidget;
        first->setGeometry(20, 100, 280, 200);
        host->setShowContentView(first);
        host->setShowContentView(nullptr);  // changes nothing
        QVERIFY(host->isShown());
        // Shown content is moved under the host's view.
        QCOMPARE(first->parentWidget(), host->view());

        QPointer<QWidget> second = new QWidget;
        host->setShowContentView(second);
        // Flushes deleteLater calls: the replaced content is deleted later rather than at once,
        // and only after this flush does the QPointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        // After the swap the host's view has exactly one direct child widget, the new content.
        QCOMPARE(host->view()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly), QList<QWidget *>{second});
        host->hide();
        QVERIFY(!host->isShown());
        QVERIFY(!host->view()->isVisible());
    }

    // Drop-down use: setContentView prepares the content without showing it, and show(anchor)
    // places the host under the anchor.
    void popupDropDown()
    {
        auto *anchor = new QWidget(screen->view());
        anchor->setGeometry(0, 100, 320, 40);
        auto *content = new QWidget;
        content->setGeometry(0, 0, 320, 120);

        Popupwindow *host = Popupwindow::shareInstance();
        host->setContentView(content);
        // For content with geometry 0,0,320,120 the host reports a content height of 120.
        QCOMPARE(host->computeContentHeightByChilds(), 120);
        host->show(anchor);
        QVERIFY(host->isShown());
        // Under the anchor, down to the bottom of the window.
        QCOMPARE(host->view()->geometry(), QRect(0, 140, 320, 428));
        // backLab takes the content's size at the host's top-left.
        QCOMPARE(host->backLab()->geometry(), QRect(0, 0, 320, 120));
        // Window y 400 is host-local y 260, below the 120-high content, so this taps the empty
        // area and closes the host.
        UiProbe::tapAt(QPoint(160, 400));
        QVERIFY(!host->isShown());
        QCOMPARE(underneathTaps, 0);
    }

    // The button text to tap and the single answer the delegate should then receive.
    void agreementAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<bool>>("answers");

        QTest::newRow("agree") << "同意" << QList<bool>{true};
        QTest::newRow("refuse") << "不同意" << QList<bool>{false};
    }

    void agreementAnswers()
    {
        QFETCH(QString, button);
        QFETCH(QList<bool>, answers);

        PublishingScreen publisher;
        auto *agreement = new AgreementView;
        agreement->setAgreementDelegate(&publisher);
        agreement->showView();
        QCOMPARE(shownAgreement(), agreement);
        // The dialog fills the whole window, so it takes every touch.
        QCOMPARE(agreement->geometry(), env->window().rect());

        // Only its buttons leave it: a tap on the dimmed area does nothing.
        UiProbe::tapAt(QPoint(5, 5));
        QCOMPARE(shownAgreement(), agreement);
        QVERIFY(publisher.answers.isEmpty());
        QCOMPARE(underneathTaps, 0);

        // Watches the dialog so the test can see it deleted once deferred deletes run.
        QPointer<AgreementView> guard = agreement;
        QVERIFY(UiProbe::tapButtonIn(agreement, button));
        agreement->qrMethod();  // a second answer before it is gone is dropped
        QCOMPARE(publisher.answers, answers);
        QCOMPARE(shownAgreement(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    // On the small window the agreement text is taller than its scroll view; on the large one it
    // fits.
    void agreementLayout_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");

        QTest::newRow("320x568, the text scrolls") << QSize(320, 568) << true;
        QTest::newRow("768x1024, it stands still") << QSize(768, 1024) << false;
    }

    void agreementLayout()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        // init has already built a 320x568 environment, so it is torn down and rebuilt at this
        // row's size.
        cleanup();
        makeEnvironment(window);
        const int w = window.width();
        const int h = window.height();

        auto *agreement = new AgreementView;
        agreement->showView();
        auto *panel = agreement->findChild<QWidget *>(QStringLiteral("AgreementPanel"));
        // The panel is inset 20 at the sides and 50 at top and bottom: on 320x568 it is (20, 50,
        // 280, 468).
        QCOMPARE(panel->geometry(), QRect(20, 50, w - 40, h - 100));
        auto *title = agreement->findChild<QLabel *>(QStringLiteral("AgreementTitle"));
        QCOMPARE(title->text(), QStringLiteral("发布协议"));
        QCOMPARE(title->geometry(), QRect(0, 0, w - 40, 40));
        // Inside the panel, under the 40-high title: on 320x568 the scroll view is (10, 40, 265,
        // 388).
        QCOMPARE(agreement->scrollView()->geometry(), QRect(10, 40, w - 55, h - 180));
        auto *refuse = agreement->findChild<QPushButton *>(QStringLiteral("AgreementRefuse"));
        auto *accept = agreement->findChild<QPushButton *>(QStringLiteral("AgreementAccept"));
        // The buttons sit 40 above the panel's bottom, at y = h - 140 (428 on 320x568); refuse at
        // x 150 and accept at x 220, each 50 wide with a 20 gap.
        QCOMPARE(refuse->geometry(), QRect(w - 40 - 130, h - 140, 50, 40));
        QCOMPARE(accept->geometry(), QRect(w - 40 - 60, h - 140, 50, 40));

        auto *text = agreement->findChild<QLabel *>(QStringLiteral("AgreementText"));
        QCOMPARE(text->text(), AgreementView::agreementText());
        // Pins the exact text: 439 characters on 11 lines, so any wording change must update these
        // numbers.
        QCOMPARE(text->text().size(), 439);
        QCOMPARE(text->text().count(QLatin1Char('\n')), 10);
        QCOMPARE(text->width(), w - 55);
        // The scroll bar has a range exactly when the label is taller than the scroll view's h -
        // 180.
        QCOMPARE(agreement->scrollView()->verticalScrollBar()->maximum() > 0, scrolls);
        QCOMPARE(text->height() > h - 180, scrolls);
        agreement->qxMethod();
    }

    // The delegate is deleted while the dialog is up; the tap must still close the dialog without
    // crashing.
    void agreementDelegateGone()
    {
        auto *publisher = new PublishingScreen;
        auto *agreement = new AgreementView;
        agreement->setAgreementDelegate(publisher);
        agreement->showView();
        delete publisher;
        QVERIFY(UiProbe::tapButtonIn(agreement, QStringLiteral("同意")));
        QCOMPARE(shownAgreement(), nullptr);
    }

    void imageFromTheCache()
    {
        // The cached file's path comes from AppConfig::imageCachePath(url), so a file written
        // there counts as already downloaded.
        const QString url = env->server().baseUrl() + QStringLiteral("upload/cached.png");
        QVERIFY(QImage::fromData(png(Qt::red)).save(AppConfig::imageCachePath(url), "PNG"));

        EnlargeImage *viewer = EnlargeImage::shareInstance();
        // showImageByURL returns the viewer so calls can be chained, as in the later tests.
        QCOMPARE(viewer->showImageByURL(url), viewer);
        viewer->showByAnimaDefault();
        QVERIFY(viewer->view()->isVisible());
        QCOMPARE(viewer->view()->geometry(), env->window().rect());
        QCOMPARE(viewer->imageURL(), url);
        // A square as wide as the window, centred.
        QCOMPARE(viewer->imageView()->geometry(), QRect(0, 124, 320, 320));
        QCOMPARE(viewer->imageView()->pixmap().toImage().pixel(4, 4), qRgb(255, 0, 0));
        // The image came from the cache, so the server saw no request.
        QVERIFY(env->server().requests().isEmpty());
    }

    // A 200 reply shows the image and caches it; a 404 leaves the view empty and nothing cached.
    void imageDownloaded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown");

        QTest::newRow("downloaded") << 200 << true;
        QTest::newRow("failed") << 404 << false;
    }

    void imageDownloaded()
    {
        QFETCH(int, status);
        QFETCH(bool, shown);

        env->server().reply(QStringLiteral("upload/big.png"), png(Qt::blue), status, 0, "image/png");
        const QString url = env->server().baseUrl() + QStringLiteral("upload/big.png");
        // Waits on the shared network manager's finished signal, since the download runs
        // asynchronously.
        QSignalSpy finished(HttpClient::shared()->manager(), &QNetworkAccessManager::finished);
        EnlargeImage *viewer = EnlargeImage::shareInstance();
        viewer->showImageByURL(url)->showByAnimaDefault();
        // Right after showing, before any reply, the image view has no pixmap.
        QVERIFY(viewer->imageView()->pixmap().isNull());
        QVERIFY(finished.wait());
        // Lets the reply's handler run after finished has been emitted, before the pixmap is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(!viewer->imageView()->pixmap().isNull(), shown);
        // getImageExsit returns a null value when nothing is cached for the URL.
        QCOMPARE(AppConfig::getImageExsit(url).isNull(), !shown);
    }

    // One tap on the image and one beside it; both should close the viewer.
    void imageClosesOnAnyTouch_data()
    {
        QTest::addColumn<QPoint>("tap");
        QTest::newRow("on the image") << QPoint(160, 284);
        QTest::newRow("beside it") << QPoint(160, 40);
    }

    void imageClosesOnAnyTouch()
    {
        QFETCH(QPoint, tap);
        const QString url = env->server().baseUrl() + QStringLiteral("upload/cached.png");
        QVERIFY(QImage::fromData(png(Qt::red)).save(AppConfig::imageCachePath(url), "PNG"));
        EnlargeImage *viewer = EnlargeImage::shareInstance();
        viewer->showImageByURL(url)->showByAnimaDefault();
        // Shows the viewer 100 ms before the tap.
        env->clock().advance(100);
        QVERIFY(viewer->isShown());
        UiProbe::tapAt(tap);
        // The view disappears at the tap, but isShown stays true for exactly 300 ms more: still
        // true at 299 ms, false at 300.
        QVERIFY(!viewer->view()->isVisible());
        env->clock().advance(299);
        QVERIFY(viewer->isShown());
        env->clock().advance(1);
        QVERIFY(!viewer->isShown());
        QCOMPARE(underneathTaps, 0);
    }

    // The shown flag follows the last show or hide call, even when an earlier one is still
    // animating.
    void imageShownFlagFollowsTheLatestCall()
    {
        EnlargeImage *viewer = EnlargeImage::shareInstance();
        // An empty URL leaves the viewer without an image view.
        viewer->showImageByURL(QString());  // nothing happens
        QVERIFY(viewer->imageView() == nullptr);

        const QString url = env->server().baseUrl() + QStringLiteral("upload/cached.png");
        QVERIFY(QImage::fromData(png(Qt::red)).save(AppConfig::imageCachePath(url), "PNG"));
        viewer->showImageByURL(url);
        viewer->showByAnimaDefault();
        env->clock().advance(50);
        // Hides 50 ms into the show; one second later the viewer reports not shown.
        viewer->hideByAnimaDefault();
        env->clock().advance(1000);
        QVERIFY(!viewer->isShown());

        viewer->hideByAnimaDefault();
        env->clock().advance(100);
        // Shows again 100 ms after a hide; the later show wins and the view stays visible.
        viewer->showByAnimaDefault();
        env->clock().advance(1000);
        QVERIFY(viewer->isShown());
        QVERIFY(viewer->view()->isVisible());
    }

    // A message and an empty one; both should reach the alert unchanged.
    void plainAlert_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << QStringLiteral("你已被移出群组");
        QTest::newRow("empty") << QString();
    }

    void plainAlert()
    {
        QFETCH(QString, message);
        showAlertWithoutTitle(message);
        AlertView *alert = UiProbe::alert();
        QVERIFY(alert);
        // The alert has no title and a single "OK" button, and tapping it removes the alert.
        QCOMPARE(alert->title(), QString());
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->buttonTitles(), QStringList{"OK"});
        QVERIFY(UiProbe::tapAlertButton(QStringLiteral("OK")));
        QCOMPARE(UiProbe::alert(), nullptr);
    }
};

QTEST_MAIN(TestPopups)
#include "tst_popups.moc"
