/*
 * Renders each screen and shared panel in a fresh TestEnvironment at the default window size, one
 * data row at a time. A row's Show builds the screen on the environment's navigation.
 * VELMORA_VERIFY_SCREEN then captures and checks the window under the row's tag, and the row's
 * Seen reads back one text, which is compared with `expected`. A separate test runs the built app
 * binary against a temporary data root whose pre-made entries are open to group and others. It
 * checks the screenshot's size and that nothing under the root still grants group or other
 * permissions afterwards.
 */
#include "app/LoginController.h"
#include "app/MainController.h"
#include "app/RegisterController.h"
#include "app/StartController.h"
#include "contacts/ApplyViewController.h"
#include "contacts/InvitationManager.h"
#include "core/AgreementView.h"
#include "core/NoticeHUD.h"
#include "core/ShowCustomView.h"
#include "orders/Order_CardController.h"
#include "orders/Order_PayController.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiProbe.h"

#include <QImage>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Renders every screen and shared panel built so far to PNG (under the build's test output,
// for review) and checks each shows what it should. Later screens add rows.
class TestScreenTour : public QObject {
    Q_OBJECT

    using Show = std::function<void(NavigationController *navigation)>;
    using Seen = std::function<QString()>;

private Q_SLOTS:
    void tour_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<Seen>("seen");
        QTest::addColumn<QString>("expected");

        // Shared by the rows where the navigation title alone shows the screen arrived.
        const Seen title = [] { return UiProbe::navigationTitle(); };
        QTest::newRow("navigation") << Show([](NavigationController *navigation) {
            auto *next = new ViewController;
            next->setTitle(QStringLiteral("订单确认"));
            navigation->pushViewController(next, false);
        }) << title << QStringLiteral("订单确认");
        QTest::newRow("notice-prompt") << Show([](NavigationController *) {
            NoticeHUD::showPrompt(QStringLiteral("用户名或密码错误"));
        }) << Seen([] { return UiProbe::noticeText(); }) << QStringLiteral("用户名或密码错误");
        QTest::newRow("notice-waiting") << Show([](NavigationController *) {
            NoticeHUD::show(QStringLiteral("正在提交..."));
        }) << Seen([] { return UiProbe::noticeText(); }) << QStringLiteral("正在提交...");
        QTest::newRow("toast") << Show([](NavigationController *navigation) {
            navigation->topViewController()->showHint(QStringLiteral("敬请等待"));
        }) << Seen([] { return UiProbe::toastText(); }) << QStringLiteral("敬请等待");
        QTest::newRow("waiting") << Show([](NavigationController *navigation) {
            ViewController *top = navigation->topViewController();
            // The waiting hud goes into the top screen's view. Seen returns its first hint,
            // reached through the key window because Seen gets no navigation.
            top->showHudInView(top->view(), QStringLiteral("登录中..."));
        }) << Seen([] {
            return UiProbe::waitingHints(Window::keyWindow()->rootViewController()->navigationController()
                                             ->topViewController()->view()).value(0);
        }) << QStringLiteral("登录中...");
        QTest::newRow("alert") << Show([](NavigationController *) {
            (new AlertView(QStringLiteral("发现新版本"), QStringLiteral("是否升级？"), QStringLiteral("取消"),
                           {QStringLiteral("升级")}))->show();
        }) << Seen([] { return UiProbe::alert()->title(); }) << QStringLiteral("发现新版本");
        QTest::newRow("action-sheet") << Show([](NavigationController *navigation) {
            (new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("拍照"), QStringLiteral("从相册选择")}))
                ->showInView(navigation->view());
        }) << Seen([] { return UiProbe::actionSheet()->buttonTitleAtIndex(0); }) << QStringLiteral("拍照");
        // Used by both picker rows: the text of the label named ShowCustomViewTitle in the shared
        // picker's panel.
        const Seen pickerTitle = [] {
            return ShowCustomView::shareInstance()->panel()->findChild<QLabel *>(QStringLiteral("ShowCustomViewTitle"))->text();
        };
        QTest::newRow("picker") << Show([](NavigationController *) {
            ShowCustomView *picker = ShowCustomView::shareInstance();
            picker->setContentViewData({QStringLiteral("上午"), QStringLiteral("下午"), QStringLiteral("晚上"), QStringLiteral("通宵")},
                                       QStringLiteral("1"), QStringLiteral("选择时间"), 0, 0);
            picker->showByAnimaDefault();
        }) << pickerTitle << QStringLiteral("选择时间");
        QTest::newRow("picker-sheet") << Show([](NavigationController *) {
            ShowCustomView *picker = ShowCustomView::shareInstance();
            picker->setContentViewData({QStringLiteral("AA"), QStringLiteral("我请客"), QStringLiteral("输家付")},
                                       QStringLiteral("0,2"), QStringLiteral("选择付款方式"), 1, 1);
            picker->showByAnimaDefault();
            // Advances the scheduler 1000 ms so the sheet has slid into place before the capture.
            // The cast assumes the current scheduler is a ManualScheduler.
            qobject_cast<ManualScheduler *>(Scheduler::current())->advance(1000);  // slid in
        }) << pickerTitle << QStringLiteral("选择付款方式");
        QTest::newRow("agreement") << Show([](NavigationController *) {
            (new AgreementView)->showView();
        }) << Seen([] {
            return Window::keyWindow()->findChild<QLabel *>(QStringLiteral("AgreementTitle"))->text();
        }) << QStringLiteral("发布协议");
        QTest::newRow("register") << Show([](NavigationController *navigation) {
            navigation->pushViewController(new RegisterController, false);
        }) << title << QStringLiteral("注册");
        // Only an 11-digit number is filled in, so the length check passes and the missing code is
        // the first check that fails.
        QTest::newRow("register-check") << Show([](NavigationController *navigation) {
            auto *form = new RegisterController;
            navigation->pushViewController(form, false);
            form->username()->setText(QStringLiteral("13800138000"));
            UiProbe::tap(form->registerButton());
        }) << Seen([] { return UiProbe::toastText(); }) << QStringLiteral("请输入验证码");
        QTest::newRow("login") << Show([](NavigationController *navigation) {
            navigation->setViewControllers({new LoginController}, false);
        }) << title << QStringLiteral("登录");
        QTest::newRow("guide-page-3") << Show([](NavigationController *navigation) {
            auto *guide = new StartController;
            navigation->setNavigationBarHidden(true);
            navigation->setViewControllers({guide}, false);
            // Scrolled two screen widths, onto the third page.
            guide->scrollView()->horizontalScrollBar()->setValue(2 * Window::mainScreenSize().width());
        }) << Seen([] {
            auto *guide = qobject_cast<StartController *>(
                Window::keyWindow()->rootViewController()->navigationController()->topViewController());
            // The button's object name is returned only while the button is visible, so an empty
            // result means it is hidden.
            return guide->startButton()->isVisible() ? guide->startButton()->objectName() : QString();
        }) << QStringLiteral("toLoginPage");
        QTest::newRow("requests") << Show([](NavigationController *navigation) {
            // Localization is installed before the requests screen is built.
            Localization::install();
            ApplyViewController *requests = ApplyViewController::shareController();
            navigation->pushViewController(requests, false);
            // Nobody is signed in: the requests are listed, not stored.
            requests->addNewApply({{QStringLiteral("username"), QStringLiteral("13800000001")},
                                   {QStringLiteral("applyMessage"), QStringLiteral("周六晚上老地方三缺一，来不来？")},
                                   {QStringLiteral("applyStyle"), 0}});
            requests->addNewApply({{QStringLiteral("username"), QStringLiteral("13800000002")},
                                   {QStringLiteral("groupId"), QStringLiteral("g1")},
                                   {QStringLiteral("groupname"), QStringLiteral("周末牌局")},
                                   {QStringLiteral("applyMessage"), QStringLiteral("13800000002 申请加入 周末牌局")},
                                   {QStringLiteral("applyStyle"), 2}});
            QCoreApplication::sendPostedEvents();
        }) << title << QStringLiteral("申请与通知");
        QTest::newRow("booking") << Show([](NavigationController *navigation) {
            // The hall record from a server of the row's own, gone with the navigation.
            auto *server = new FakeAppServer(navigation);
            server->useAsAppServer();
            server->reply(QStringLiteral("shop/brand/brandFindById.ajax"),
                          QStringLiteral("{\"code\":\"200\",\"info\":\"\",\"data\":\"{\\\"name\\\":\\\"西湖牌友会馆\\\","
                                         "\\\"address\\\":\\\"杭州市西湖区北山街 88 号\\\",\\\"brandPrice\\\":\\\"12.5\\\","
                                         "\\\"棋牌室\\\":\\\"四人包间\\\"}\"}").toUtf8());
            auto *booking = new Order_CardController;
            booking->setCardId(QStringLiteral("1"));
            booking->setServicePackageValue(QStringLiteral("12"));
            navigation->pushViewController(booking, false);
            // The count is raised only once the hall record has loaded. The expected 37.50 equals
            // the brandPrice 12.5 times three.
            if (QTest::qWaitFor([booking] { return !booking->headName()->text().isEmpty(); })) {
                UiProbe::tap(booking->countAdd());
                UiProbe::tap(booking->countAdd());
            }
            // Laid out again for the texts that came in while shown.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }) << Seen([] {
            auto *booking = qobject_cast<Order_CardController *>(
                Window::keyWindow()->rootViewController()->navigationController()->topViewController());
            return booking->headName()->text() + QLatin1Char(' ') + booking->totalPrice()->text();
        }) << QStringLiteral("西湖牌友会馆 37.50");
        QTest::newRow("payment") << Show([](NavigationController *navigation) {
            auto *pay = new Order_PayController;
            pay->setHandoff({QStringLiteral("201605120001"), QStringLiteral("牌馆订单"), QStringLiteral("预约牌馆西湖牌友会馆"),
                             QStringLiteral("37.50")});
            navigation->pushViewController(pay, false);
        }) << Seen([] {
            auto *pay = qobject_cast<Order_PayController *>(
                Window::keyWindow()->rootViewController()->navigationController()->topViewController());
            // The expected text is the navigation title followed by the handoff's price with a ¥
            // sign.
            return UiProbe::navigationTitle() + QLatin1Char(' ') + pay->orderPrice()->text();
        }) << QStringLiteral("确认支付 ¥37.50");
        QTest::newRow("tab-bar-badges") << Show([](NavigationController *navigation) {
            // A signed-in member with 12 unread messages and 2 untreated requests.
            const QString member = QStringLiteral("13800000000");
            EmbeddedServer::shared()->createAccount(member, QStringLiteral("123456"));
            MessagingClient *client = MessagingClient::shared();
            // Login is asynchronous; fifty rounds of posted events give it time to finish before
            // messages are inserted.
            client->login(member, QStringLiteral("123456"), client, {});
            for (int round = 0; round < 50; ++round)
                QCoreApplication::sendPostedEvents();
            for (int i = 0; i < 12; ++i) {
                Message message = Message::make(member, ChatType::Single, MessageBody::forText(QStringLiteral("来一局")));
                // Incoming, unread messages from another member: twelve of them, so the unread
                // badge should read 12.
                message.conversationId = message.from = QStringLiteral("13800000001");
                message.isOutgoing = false;
                message.isRead = false;
                client->insertMessage(message);
            }
            // Two requests from different applicants, so the request badge should read 2.
            for (const QString &applicant : {QStringLiteral("13800000002"), QStringLiteral("13800000003")})
                InvitationManager::sharedInstance()->addNewApply({{QStringLiteral("username"), applicant}, {QStringLiteral("applyStyle"), 0}}, member);
            navigation->setViewControllers({new MainController}, false);
        }) << Seen([] {
            auto *main = qobject_cast<MainController *>(Window::keyWindow()->rootViewController()->navigationController()->topViewController());
            // Finds the badge label by tag under the given root; the cast yields null if the
            // tagged view is not a QLabel.
            const auto text = [](QWidget *root, int tag) { return qobject_cast<QLabel *>(ViewTag::viewWithTag(root, tag))->text(); };
            return text(main->tabBarView(), MainController::kUnreadBadgeTag) + QLatin1Char('/')
                + text(main->cardFriendsView(), MainController::kApplyBadgeTag);
        }) << QStringLiteral("12/2");
    }

    void tour()
    {
        QFETCH(Show, show);
        QFETCH(Seen, seen);
        QFETCH(QString, expected);

        // A fresh environment for each row, destroyed when the row ends, so no screen carries over
        // between rows.
        TestEnvironment env(Window::defaultSize());
        show(env.navigation());

        // The capture is taken before the text comparison, named "tour-" plus the row's data tag.
        VELMORA_VERIFY_SCREEN(&env.window(), QStringLiteral("tour-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(seen(), expected);
    }

    // The app as started from the command line; what it finds and leaves under its data root is
    // the member's alone, an earlier version's files open to all included.
    void appStartsAndShowsItsWindow()
    {
        const QString shot = UiProbe::outputDir() + QStringLiteral("/velmora-start.png");
        QTemporaryDir root;
        // Owner read, write and execute, plus group and other read and execute; no write bit for
        // group or others.
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Documents/old")));
        QFile old(root.filePath(QStringLiteral("Documents/old/head.png")));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("x") == 1);
        old.close();
        // The root, both directories and the file all receive these open permissions, standing in
        // for an earlier version's files.
        for (const QString &path : {root.path(), root.filePath(QStringLiteral("Documents")), root.filePath(QStringLiteral("Documents/old")),
                                    old.fileName()})
            QVERIFY(QFile::setPermissions(path, everyone));
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_DATAROOT"), root.path());
        app.setProcessEnvironment(environment);
        // The app writes its screenshot to `shot`, and the test waits up to 60 s for it to exit.
        app.start(TestPaths::appBinary(), {QStringLiteral("--screenshot"), shot});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        // The screenshot must be 375 by 667.
        QCOMPARE(QImage(shot).size(), QSize(375, 667));

        // Any group or other bit counts as open.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QStringList open;
        // The root is checked on its own, because the iterator lists only the entries beneath it.
        if (QFile::permissions(root.path()) & others)
            open.append(root.path());
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        int entries = 0;
        while (it.hasNext()) {
            it.next();
            ++entries;
            // Symbolic links are skipped; every other entry with a group or other bit is listed in
            // the failure message.
            if (!it.fileInfo().isSymLink() && (it.fileInfo().permissions() & others))
                open.append(it.filePath());
        }
        // The start wrote files of its own beside the old ones.
        QVERIFY(entries > 3);
        QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
    }
};

QTEST_MAIN(TestScreenTour)
#include "tst_screentour.moc"
