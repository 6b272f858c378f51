/*
 * Drives the registration and password-reset screens through a NavigationController whose root is
 * a plain screen titled 登录, so popping a pushed screen shows that title again. Each test gets a
 * fresh TestEnvironment with its own fake app server, clock and window. The fake server records
 * every request by path, so tests can read back what a screen sent. Time moves only through
 * env->clock().advance, which lets the code countdown and the close delay be stepped one
 * millisecond at a time. Data-driven rows cover the number-length check, each kind of server
 * answer, the registration checks in order, and StringValid::isChinese.
 */
#include "app/ForgetPWDController.h"
#include "app/RegisterController.h"
#include "core/StringValid.h"
#include "platform/messaging/EmbeddedServer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QTest>
#include <QToolButton>

namespace {
// The code request's path on the fake server; codeRequests() counts what the server recorded here.
const QString kCodePath = QStringLiteral("shop/member/sendRegisterMessage.ajax");
const QString kRegisterPath = QStringLiteral("shop/member/register.html");
// Eleven digits, the only length the screens accept; left(10) and an appended '0' give the 10- and
// 12-digit rows.
const QString kNumber = QStringLiteral("13800138000");
const QString kOtherNumber = QStringLiteral("13900139000");
const QString kCode = QStringLiteral("123456");

// Picks the controller open() builds; Q_DECLARE_METATYPE below lets it serve as a QTest data
// column.
enum class Screen { Register, ForgetPWD };

// Namespace-scope and shared by every test, so codeIsNeverLogged clears it before installing
// recordLog.
QStringList logged;

// Only the message text is kept, because the check only searches it for the code.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged.append(message);
}
} // namespace

Q_DECLARE_METATYPE(Screen)

// The registration and password-reset screens as a member uses them: the SMS code with its
// countdown, the registration form's checks in order, and what goes to the app server.
class TestRegistration : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Owned by the test: cleanup detaches it from the window and then deletes it.
    NavigationController *navigation = nullptr;
    // A QPointer, so tests can see the screen become null once a popped screen's deferred deletion
    // has run.
    QPointer<SmsCodeController> screen;

    // Pushed without animation, so the title and the top controller change within the call.
    void open(Screen kind)
    {
        if (kind == Screen::Register)
            screen = new RegisterController;
        else
            screen = new ForgetPWDController;
        navigation->pushViewController(screen, false);
    }

    // Null when the open screen is a ForgetPWDController, so callers use it only after
    // open(Screen::Register).
    RegisterController *registration() const { return qobject_cast<RegisterController *>(screen.data()); }

    // The two controllers expose their code button under different accessors; the reset form is
    // tried first and the registration form is the fallback.
    QPushButton *codeButton() const
    {
        if (auto *form = qobject_cast<ForgetPWDController *>(screen.data()))
            return form->yzmButton();
        return registration()->getyzm();
    }

    // Counts every code request the fake server recorded, including ones whose answer was a
    // failure.
    int codeRequests() const { return int(env->server().requests(kCodePath).size()); }

    // Asks for a code for `number`; the server's answer carries `answered` (a server that
    // checks the code itself returns none).
    void requestCode(const QString &number, const QString &answered = kCode)
    {
        // The reply is set before the tap, so the request the tap sends receives it.
        env->server().replyJson(kCodePath, {{"code", "200"}, {"data", answered}});
        screen->username()->setText(number);
        UiProbe::tap(codeButton());
        // Waits for the answer to arrive and the countdown to start. Once this returns the screen
        // is counting, and further taps on the button are ignored.
        QTRY_COMPARE(screen->countdown(), SmsCodeController::kCountdownTicks);
    }

    // The whole form as a member fills it after asking for a code.
    void fillForm(const QString &code, const QString &password, const QString &again, bool ticked)
    {
        // Time enough for the code request's waiting panel to go.
        env->clock().advance(1000);
        // Only valid on the registration screen, because registration() is null on the reset
        // screen.
        RegisterController *form = registration();
        form->yzm()->setText(code);
        form->password()->setText(password);
        form->newpwd()->setText(again);
        // Tapping toggles the box, so a tap happens only when its state differs from `ticked`,
        // which leaves the box in the wanted state whatever it started as.
        if (form->agreed()->isChecked() != ticked)
            UiProbe::tap(form->agreed());
    }

private Q_SLOTS:
    void init()
    {
        // A new environment per test, so no server replies, clock time or recorded requests carry
        // over.
        env = std::make_unique<TestEnvironment>();
        auto *login = new ViewController;
        login->setTitle(QStringLiteral("登录"));
        // The root screen's title is what the back-button test expects to see after leaving.
        navigation = new NavigationController(login);
        env->window().setRootViewController(navigation);
    }

    void cleanup()
    {
        // The window drops its root before the navigation is deleted, and the environment is reset
        // last.
        env->window().setRootViewController(nullptr);
        delete navigation;
        env.reset();
    }

    // The same back-button test runs once for each screen.
    void opensWithItsTitleAndLeavesByTheBackButton_data()
    {
        QTest::addColumn<Screen>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("registration") << Screen::Register << QStringLiteral("注册");
        QTest::newRow("password reset") << Screen::ForgetPWD << QStringLiteral("忘记密码");
    }

    void opensWithItsTitleAndLeavesByTheBackButton()
    {
        QFETCH(Screen, kind);
        QFETCH(QString, title);
        open(kind);
        QCOMPARE(UiProbe::navigationTitle(), title);
        QCOMPARE(codeButton()->text(), QStringLiteral("发送验证码"));

        // The back button is looked up as the first QToolButton under the navigation bar and must
        // carry an icon.
        auto *back = navigation->navigationBar()->findChild<QToolButton *>();
        QVERIFY(back && !back->icon().isNull());
        UiProbe::tap(back);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("登录"));
    }

    // Six rows per screen, twelve in all. An empty image and text mark the success row, where the
    // countdown is expected to start instead of a message.
    void codeRequest_data()
    {
        QTest::addColumn<Screen>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("image");  // NoticeHUD image of the message, "" for none
        QTest::addColumn<QString>("text");   // its text (prefix)

        // The success body, carrying kCode as its data.
        const QByteArray sent = "{\"code\":\"200\",\"data\":\"123456\"}";
        const QList<QPair<Screen, QString>> screens{{Screen::Register, QStringLiteral("registration")},
                                                    {Screen::ForgetPWD, QStringLiteral("reset")}};
        for (const auto &[kind, name] : screens) {
            const QString prefix = name + QStringLiteral(": ");
            // The screen name is prefixed to every tag, so the two loops do not produce duplicate
            // row names.
            const auto row = [&prefix](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(prefix + QLatin1String(what)));
            };
            // 10 and 12 digits are both rejected on the device, before any request is sent.
            row("10 digits") << kind << kNumber.left(10) << 200 << sent << "prompt" << "请输入11位手机号";
            row("12 digits") << kind << kNumber + QLatin1Char('0') << 200 << sent << "prompt" << "请输入11位手机号";
            row("sent") << kind << kNumber << 200 << sent << "" << "";
            // A code other than "200" shows the server's info text with the error image.
            row("refused") << kind << kNumber << 200 << QByteArray("{\"code\":\"300\",\"info\":\"手机号已注册\"}") << "error"
                           << "手机号已注册";
            // A 200 status whose body is not JSON gets its own prompt, separate from the transport
            // failure below.
            row("unreadable") << kind << kNumber << 200 << QByteArray("<html/>") << "prompt"
                              << "服务器返回的数据有误，请稍后再试";
            // A 502 status is treated as a failed request, whatever the body holds.
            row("transport failure") << kind << kNumber << 502 << QByteArray("{}") << "prompt" << "请求失败，请稍后再试";
        }
    }

    void codeRequest()
    {
        QFETCH(Screen, kind);
        QFETCH(QString, number);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, image);
        QFETCH(QString, text);
        open(kind);
        env->server().reply(kCodePath, body, status);
        screen->username()->setText(number);
        UiProbe::tap(codeButton());

        // The number's length alone decides the path: anything but 11 digits is answered locally
        // and the server sees no request.
        if (number.size() != 11) {
            // Shown at once, in place of the waiting panel a request would have put up.
            QCOMPARE(UiProbe::noticeImage(), image);
            QCOMPARE(UiProbe::noticeText(), text);
            QCOMPARE(codeRequests(), 0);
            return;
        }
        // An 11-digit number first puts up the waiting panel, and only then does the request reach
        // the server.
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("发送验证码"));
        QTRY_COMPARE(codeRequests(), 1);
        // The request body carries just the mobile number.
        QCOMPARE(env->server().lastRequest(kCodePath).v.toMap(), (QVariantMap{{"mobile", number}}));
        // Success row: the button shows the count and the countdown stands at 60.
        if (image.isEmpty()) {
            QTRY_COMPARE(codeButton()->text(), QStringLiteral("重新发送(60)"));
            QCOMPARE(screen->countdown(), 60);
        } else {
            // Failure rows: the message replaces the waiting panel, the countdown never starts and
            // the label goes back to its idle text.
            QTRY_COMPARE(UiProbe::noticeImage(), image);
            QVERIFY2(UiProbe::noticeText().startsWith(text), qPrintable(UiProbe::noticeText()));
            QCOMPARE(screen->countdown(), 0);
            QCOMPARE(codeButton()->text(), QStringLiteral("发送验证码"));
        }
    }

    void countdownLocksTheButtonFor60Ticks_data()
    {
        QTest::addColumn<Screen>("kind");
        QTest::newRow("registration") << Screen::Register;
        QTest::newRow("password reset") << Screen::ForgetPWD;
    }

    // Trace: 60 right after the answer; the first tick is immediate, giving 59; then one less per
    // 1000 ms, so 58; 57 s more gives 1, one more second gives 0 and the idle label. Ten more
    // seconds leave it at 0, so the count never goes below zero.
    void countdownLocksTheButtonFor60Ticks()
    {
        QFETCH(Screen, kind);
        open(kind);
        requestCode(kNumber);
        QCOMPARE(codeButton()->text(), QStringLiteral("重新发送(60)"));
        env->clock().advance(0);  // the first tick follows at once
        QCOMPARE(codeButton()->text(), QStringLiteral("重新发送(59)"));
        env->clock().advance(1000);
        QCOMPARE(codeButton()->text(), QStringLiteral("重新发送(58)"));

        // Ignored without a message while counting.
        UiProbe::tap(codeButton());
        // A tap during the countdown shows nothing, and the request count still being 1 below
        // shows it sent nothing either.
        QVERIFY(!UiProbe::noticeShown());
        env->clock().advance(57 * 1000);
        QCOMPARE(codeButton()->text(), QStringLiteral("重新发送(1)"));
        QCOMPARE(screen->countdown(), 1);
        env->clock().advance(1000);
        QCOMPARE(codeButton()->text(), QStringLiteral("发送验证码"));
        QCOMPARE(screen->countdown(), 0);
        env->clock().advance(10 * 1000);
        QCOMPARE(screen->countdown(), 0);
        QCOMPARE(codeRequests(), 1);

        // Ready again.
        requestCode(kNumber);
        QCOMPARE(codeRequests(), 2);
    }

    // Leaving mid-countdown: the screen is deleted, and then two minutes of clock time run through
    // any timers still scheduled. Nothing is compared afterwards, so this test fails only if that
    // advance crashes or raises a failure.
    void leavingStopsTheCountdown()
    {
        open(Screen::Register);
        requestCode(kNumber);
        env->clock().advance(3000);
        navigation->popViewControllerAnimated(false);
        // The popped screen is gone only after deferred deletions are processed, which the
        // QPointer check relies on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
        env->clock().advance(120 * 1000);
    }

    void codeIsNeverLogged()
    {
        open(Screen::Register);
        logged.clear();
        // Only the code request runs under recordLog; the previous handler is restored before the
        // checks.
        const QtMessageHandler previous = qInstallMessageHandler(recordLog);
        requestCode(kNumber);
        qInstallMessageHandler(previous);
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(kCode), qPrintable(line));
    }

    // Each failing row breaks one rule, and `toast` is the message expected for it. Rows with an
    // empty toast reach the server.
    void registrationChecks_data()
    {
        QTest::addColumn<QString>("codeFor");  // the number a code was asked for; none when empty
        QTest::addColumn<QString>("answered"); // the code the server's answer carried
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("toast");  // empty: the form goes to the server

        // Six characters, the shortest accepted password.
        const QString n = kNumber;
        const QString six = QStringLiteral("abc123");
        QTest::newRow("number of 10") << n << kCode << n.left(10) << kCode << six << six << true << "请输入11位手机号";
        QTest::newRow("no code typed") << n << kCode << n << "" << six << six << true << "请输入验证码";
        // No code was requested, so even the right digits fail the comparison.
        QTest::newRow("no code requested") << "" << kCode << n << kCode << six << six << true << "验证码错误";
        QTest::newRow("wrong code") << n << kCode << n << "654321" << six << six << true << "验证码错误";
        // The code was asked for `n`, but the form is submitted with another number.
        QTest::newRow("number changed") << n << kCode << kOtherNumber << kCode << six << six << true << "手机号和验证码不匹配";
        QTest::newRow("password of 5") << n << kCode << n << kCode << "abc12" << "abc12" << true << "请输入6-18位密码";
        // 19 characters, one past the limit; the rows for 6 and 18 below are the accepted ends.
        QTest::newRow("password of 19") << n << kCode << n << kCode << QString(19, u'x') << QString(19, u'x') << true
                                        << "请输入6-18位密码";
        QTest::newRow("passwords differ") << n << kCode << n << kCode << six << "abc124" << true << "两次密码不一致";
        QTest::newRow("terms not ticked") << n << kCode << n << kCode << six << six << false << "请勾选服务条款";
        QTest::newRow("password of 6") << n << kCode << n << kCode << six << six << true << "";
        // When the answer carried no code, any typed code is passed to the server, but the number
        // must still be the one the code was requested for.
        QTest::newRow("answer without a code: the server checks") << n << "" << n << "654321" << six << six << true << "";
        QTest::newRow("answer without a code, number changed") << n << "" << kOtherNumber << "654321" << six << six << true
                                                               << "手机号和验证码不匹配";
        QTest::newRow("password of 18") << n << kCode << n << kCode << QString(18, u'x') << QString(18, u'x') << true << "";
    }

    void registrationChecks()
    {
        QFETCH(QString, codeFor);
        QFETCH(QString, answered);
        QFETCH(QString, number);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(bool, ticked);
        QFETCH(QString, toast);
        open(Screen::Register);
        // The code is requested first. The next line then overwrites the number field, which is
        // how the number-changed rows arise.
        if (!codeFor.isEmpty())
            requestCode(codeFor, answered);
        screen->username()->setText(number);
        fillForm(code, password, again, ticked);
        // The registration reply is set before the tap that sends the request.
        env->server().replyJson(kRegisterPath, {{"code", "200"}});

        UiProbe::tap(registration()->registerButton());
        if (!toast.isEmpty()) {
            QCOMPARE(UiProbe::toastText(), toast);
            // A form rejected on the device never puts up the waiting hint.
            QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
            return;
        }
        // QTRY because the toast appears only after the server's answer comes back.
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("注册成功"));
        // The server checks the code as typed.
        QCOMPARE(env->server().lastRequest(kRegisterPath).v.toMap(),
                 (QVariantMap{{"loginName", number}, {"passWord", password}, {"code", code}}));
        // The new member's messaging account is there before the first sign-in.
        QTRY_VERIFY(EmbeddedServer::shared()->login(number, password).ok());
    }

    // The number is edited after the tap but before the answer. The code belongs to the number
    // sent, so registration is refused and no registration request goes out.
    void numberEditedWhileTheCodeIsOnItsWay()
    {
        open(Screen::Register);
        env->server().replyJson(kCodePath, {{"code", "200"}, {"data", kCode}});
        screen->username()->setText(kNumber);
        UiProbe::tap(codeButton());
        screen->username()->setText(kOtherNumber);
        QTRY_COMPARE(screen->countdown(), 60);
        fillForm(kCode, QStringLiteral("abc123"), QStringLiteral("abc123"), true);

        // The code went to the first number only.
        UiProbe::tap(registration()->registerButton());
        QCOMPARE(UiProbe::toastText(), QStringLiteral("手机号和验证码不匹配"));
        QCOMPARE(env->server().requests(kRegisterPath).size(), 0);
    }

    // With a delay of D ms, the screen is still on top at D-1 and replaced by the login screen at
    // D; the deferred deletion then clears the QPointer.
    void registrationClosesTheScreen1500msAfterSuccess()
    {
        open(Screen::Register);
        requestCode(kNumber);
        fillForm(kCode, QStringLiteral("abc123"), QStringLiteral("abc123"), true);
        env->server().replyJson(kRegisterPath, {{"code", "200"}, {"info", ""}});

        UiProbe::tap(registration()->registerButton());
        // Exactly one waiting hint is shown while the registration request is pending, and it is
        // gone once the toast appears.
        QCOMPARE(UiProbe::waitingHints(screen->view()), QStringList{QStringLiteral("注册中...")});
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("注册成功"));
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        env->clock().advance(RegisterController::kCloseDelayMs - 1);
        QCOMPARE(navigation->topViewController(), screen.data());
        env->clock().advance(1);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("登录"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
    }

    // `toast` is only a prefix, because failure messages may carry more text.
    void registrationFailuresKeepTheForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");  // prefix
        QTest::newRow("refused") << 200 << QByteArray("{\"code\":\"300\",\"info\":\"该手机号已注册\"}") << "该手机号已注册";
        QTest::newRow("unreadable") << 200 << QByteArray("<html/>") << "服务器返回的数据有误，请稍后再试";
        QTest::newRow("transport failure") << 500 << QByteArray("{}") << "请求失败，请稍后再试";
    }

    void registrationFailuresKeepTheForm()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        open(Screen::Register);
        requestCode(kNumber);
        fillForm(kCode, QStringLiteral("abc123"), QStringLiteral("abc123"), true);
        env->server().reply(kRegisterPath, body, status);

        UiProbe::tap(registration()->registerButton());
        // Waits until any toast is shown, that is, until the answer has been handled.
        QTRY_VERIFY(!UiProbe::toastText().isNull());
        QVERIFY2(UiProbe::toastText().startsWith(toast), qPrintable(UiProbe::toastText()));
        QVERIFY(UiProbe::waitingHints(screen->view()).isEmpty());
        // Twice the close delay passes and the screen stays on top with its fields unchanged, so a
        // failure never schedules the close.
        env->clock().advance(RegisterController::kCloseDelayMs * 2);
        QCOMPARE(navigation->topViewController(), screen.data());
        QCOMPARE(screen->username()->text(), kNumber);
        QCOMPARE(registration()->password()->text(), QStringLiteral("abc123"));
        QVERIFY(registration()->agreed()->isChecked());
    }

    // Only non-empty strings made entirely of accepted characters pass. One non-Chinese character,
    // a space, or a trailing newline makes the whole string fail.
    void isChinese_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("chinese") << QStringLiteral("牌友") << true;
        // The row named for the range's ends uses 一 and 龥, and both are accepted; 〇 is rejected.
        QTest::newRow("range ends") << QStringLiteral("一龥") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("latin letter") << QStringLiteral("牌a") << false;
        QTest::newRow("digit") << QStringLiteral("牌1") << false;
        QTest::newRow("space") << QStringLiteral("牌 友") << false;
        QTest::newRow("final line break") << QStringLiteral("牌友\n") << false;
        QTest::newRow("outside the range") << QStringLiteral("〇") << false;
    }

    void isChinese()
    {
        QFETCH(QString, text);
        QFETCH(bool, chinese);
        QCOMPARE(StringValid::isChinese(text), chinese);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
