/*
 * Checks the discovery menu: its five rows and their heights, which screen each row pushes, and
 * the share request that row 1 hands to the share kit. init installs a fake camera factory and a
 * sheet presenter that records every request and keeps its completion, so tests end a share by
 * calling finish with a chosen code. A row's screen may be a PlaceholderController, which is
 * identified by the screen name it holds; any other screen is identified by its class name.
 */
#include "contacts/ContactsScreens.h"
#include "core/PlaceholderController.h"
#include "home/FoundController.h"
#include "home/ScanQrCodeController.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/UrlOpener.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTest>

// The discovery tab's menu: what each row opens, the share sheet it offers and how a share's
// end is shown.
class TestFound : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    NavigationController *navigation = nullptr;
    FoundController *found = nullptr;
    // Requests seen by the recording presenter, and the completion of the latest one; both are
    // cleared in each init.
    QList<ShareRequest> requests;
    ShareKit::ResultHandler finish;

private Q_SLOTS:
    void initTestCase()
    {
        // Registered once for the whole run, so the nearby and address book rows have screens to
        // push.
        ContactsScreens::registerMakers();
    }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // The scan row pushes the scanner, which then gets a fake camera instead of a device.
        CameraDevices::shared()->setFactory([](QObject *parent) { return new FakeCameraSource(parent); });
        requests.clear();
        finish = nullptr;
        ShareKit::shared()->setAppKey(QStringLiteral("0123456789abcdef01234567"));
        // Records each request and keeps its completion instead of showing a sheet.
        ShareKit::shared()->setSheetPresenter([this](ViewController *, const ShareRequest &request, ShareKit::ResultHandler done) {
            requests.append(request);
            finish = std::move(done);
        });
        found = new FoundController;
        navigation = new NavigationController(found);
        env->window().setRootViewController(navigation);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    void cleanup()
    {
        // The root is detached before the stack is deleted, and only then is the environment
        // destroyed.
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    void menu()
    {
        // Checks that the model stays consistent for as long as it lives in this scope, reporting
        // any failure through QtTest.
        QAbstractItemModelTester tester(found->tableView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Row 0 is an empty spacer with no title or icon, followed by the four menu entries.
        QCOMPARE(found->dataSource(), (QStringList{QString(), QStringLiteral("邀请好友"), QStringLiteral("附近牌友"),
                                                   QStringLiteral("邀请通讯录好友"), QStringLiteral("扫一扫")}));
        QCOMPARE(found->dataSourceImg(), (QStringList{QString(), QStringLiteral("yaoqing"), QStringLiteral("fujin"),
                                                      QStringLiteral("tianjia"), QStringLiteral("saosao")}));
        QCOMPARE(found->tableView()->model()->rowCount(), 5);
        // The spacer row is 10 high and each menu row is 50 high.
        QCOMPARE(found->tableView()->rowHeight(0), 10);
        for (int row = 1; row < 5; ++row)
            QCOMPARE(found->tableView()->rowHeight(row), 50);
    }

    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        // Tapping the spacer pushes nothing and starts no share.
        QTest::newRow("spacer") << 0 << QString();
        QTest::newRow("nearby") << 2 << QStringLiteral("NearCardController");
        QTest::newRow("address book") << 3 << QStringLiteral("AddressBookController");
        QTest::newRow("scan") << 4 << QStringLiteral("ScanQrCodeController");
    }

    void rows()
    {
        QFETCH(int, row);
        QFETCH(QString, screen);
        QList<ViewController *> opened;
        // Each row is tapped twice, and each time the pushed screen is checked and then popped
        // again.
        for (int tap = 0; tap < 2; ++tap) {
            UiProbe::tapRow(found->tableView(), row);
            ViewController *top = navigation->topViewController();
            if (screen.isEmpty()) {
                QCOMPARE(top, found);
                QVERIFY(requests.isEmpty());
                continue;
            }
            QVERIFY(top != found);
            const auto *placeholder = qobject_cast<PlaceholderController *>(top);
            // A placeholder is identified by the screen name it holds; any other screen by its
            // class name.
            QCOMPARE(placeholder ? placeholder->screen() : QString::fromLatin1(top->metaObject()->className()), screen);
            if (placeholder)
                QVERIFY(placeholder->handedOver().isEmpty());
            // A new screen for every tap.
            QVERIFY(!opened.contains(top));
            opened.append(top);
            navigation->popViewControllerAnimated(false);
            QCOMPARE(navigation->topViewController(), found);
            // Coming back leaves the menu's five rows in place.
            QCOMPARE(found->tableView()->model()->rowCount(), 5);
        }
    }

    void share_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("image");
        QTest::newRow("shared") << 200 << QStringLiteral("分享成功") << QStringLiteral("success");
        QTest::newRow("not installed") << int(ShareResponse::NotInstalled) << QStringLiteral("分享失败") << QStringLiteral("error");
        QTest::newRow("failed") << int(ShareResponse::Failed) << QStringLiteral("分享失败") << QStringLiteral("error");
    }

    void share()
    {
        QFETCH(int, code);
        QFETCH(QString, notice);
        QFETCH(QString, image);
        // Row 1 starts a share instead of pushing a screen.
        UiProbe::tapRow(found->tableView(), 1);
        QCOMPARE(requests.size(), 1);
        // No app key from this screen, no text, the app's picture, the five targets in order.
        QCOMPARE(requests.first().appKey, QString());
        QCOMPARE(requests.first().shareText, QString());
        QCOMPARE(requests.first().shareImage, QStringLiteral("60x2"));
        QCOMPARE(requests.first().snsNames, (QStringList{QStringLiteral("sms"), QStringLiteral("qq"), QStringLiteral("qzone"),
                                                         QStringLiteral("wxsession"), QStringLiteral("wxtimeline")}));
        for (const QString &target : {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"), QStringLiteral("wxtimeline")}) {
            QCOMPARE(ShareKit::shared()->shareTitle(target), QStringLiteral("Velmora"));
            QCOMPARE(ShareKit::shared()->shareText(target), QStringLiteral("Velmora-这是Velmora"));
        }
        // The sms target gets no text at all, unlike the other four.
        QCOMPARE(ShareKit::shared()->shareText(QStringLiteral("sms")), QString());
        QCOMPARE(navigation->topViewController(), found);
        // Ending with the row's code shows the notice on the menu, which stays on top.
        finish(ShareResponse{code, QStringLiteral("sms")});
        QCOMPARE(UiProbe::noticeText(), notice);
        QCOMPARE(UiProbe::noticeImage(), image);
    }

    void smsShareOnTheDesktop_data()
    {
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a messaging app takes it") << true << QStringLiteral("分享成功");
        QTest::newRow("no handler") << false << QStringLiteral("分享失败");
    }

    // The desktop's sheet offers only "短信" (no other target's app is here); it goes out as an
    // "sms:" link, and only a link some handler took counts as shared.
    void smsShareOnTheDesktop()
    {
        QFETCH(bool, handled);
        QFETCH(QString, notice);
        // With no presenter, the kit shows its own action sheet. Hiding the four platforms leaves
        // only the text message target and cancel.
        ShareKit::shared()->setSheetPresenter({});
        ShareKit::shared()->hideNotInstalledPlatforms(
            {QStringLiteral("qq"), QStringLiteral("qzone"), QStringLiteral("wxsession"), QStringLiteral("wxtimeline")});
        QList<QUrl> handed;
        // Records each link that goes out, and answers whether a handler took it.
        UrlOpener::shared()->setHandler([&handed, handled](const QUrl &url) {
            handed.append(url);
            return handled;
        });
        UiProbe::tapRow(found->tableView(), 1);
        ActionSheet *sheet = UiProbe::actionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitles(), (QStringList{QStringLiteral("短信"), QStringLiteral("取消")}));
        QVERIFY(UiProbe::tapSheetButton(QStringLiteral("短信")));
        QCOMPARE(handed.size(), 1);
        // The share goes out as exactly one sms: link.
        QCOMPARE(handed.first().scheme(), QStringLiteral("sms"));
        QCOMPARE(UiProbe::noticeText(), notice);
        // The handler is removed so later tests do not inherit it.
        UrlOpener::shared()->setHandler({});
    }
};

QTEST_MAIN(TestFound)
#include "tst_found.moc"
