/*
 * Tests the about page and the feedback page of the member centre, each test with a fresh
 * TestEnvironment and the member signed in. openFeedback activates the window first, because
 * editing needs focus, and then pushes the feedback page. submit taps its right bar button. The
 * feedback tests read what reached the opinion path on the fake server through sent() and check
 * the notice shown. They cover the empty-text prompt, server codes, bad bodies, transport failures
 * and repeated taps while a request is out.
 */
#include "core/AppConfig.h"
#include "core/EMTextView.h"
#include "core/MenuRow.h"
#include "home/HomeScreens.h"
#include "home/WebsiteController.h"
#include "member/FeedbackController.h"
#include "member/My_SettingController.h"
#include "member/Set_AboutController.h"
#include "platform/foundation/BuildSettings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/UiProbe.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

using namespace MemberFixture;

namespace {
// The path the feedback page posts to; sent() counts requests made to it.
const QString kOpinion = QStringLiteral("shop/opinion/memberOpinion.ajax");

// Types `text` into the focused view as the keyboard would, Chinese included.
void type(QWidget *view, const QString &text)
{
    view->setFocus();
    for (const QChar ch : text) {
        // Each character goes as a press and a release that carry only its text and no key code,
        // so Chinese characters reach the view as typed text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(view, &release);
    }
}
} // namespace

// "关于Velmora" and "意见反馈".
class TestAboutFeedback : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // QPointer, so a page that has been deleted reads as null rather than dangling.
    QPointer<FeedbackController> feedback;

    // The number of requests the fake server has seen at the opinion path.
    int sent() const { return int(env->server().requests(kOpinion).size()); }
    ViewController *top() const { return env->navigation()->topViewController(); }

    void openFeedback()
    {
        // Editing begins and ends with the focus, which only an active window hands out; the
        // page opens in it as from the member centre.
        NavigationController *navigation = env->navigation();
        env->window().activateWindow();
        // A failed wait returns from this helper only; QTest still records the failure for the
        // test.
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        feedback = new FeedbackController;
        navigation->pushViewController(feedback, false);
    }
    void submit() { UiProbe::tapBarItem(feedback->navigationItem()->rightBarButtonItem()); }

private Q_SLOTS:
    void initTestCase()
    {
        // The home screens' makers are registered once for the whole run.
        HomeScreens::registerMakers();
    }
    void init()
    {
        // Each test gets a fresh environment and a signed-in member; cleanup drops the environment
        // again.
        env = std::make_unique<TestEnvironment>();
        signIn();
    }

    void cleanup() { env.reset(); }

    void aboutShowsTheVersion()
    {
        // The header reads the bundle version, so "1.2.3" shows after the app's name.
        BuildSettings::setValue(QStringLiteral("BundleVersion"), QStringLiteral("1.2.3"));
        auto *about = new Set_AboutController;
        env->navigation()->pushViewController(about, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("关于Velmora"));
        QCOMPARE(about->headName()->text(), QStringLiteral("Velmora 1.2.3"));
        // The official-account button keeps the about page on top, while the website button pushes
        // WebsiteController.
        QVERIFY(UiProbe::tapButtonIn(about->view(), QStringLiteral("官方公众号")));
        QCOMPARE(top(), about);
        QVERIFY(UiProbe::tapButtonIn(about->view(), QStringLiteral("官方网站")));
        QVERIFY(qobject_cast<WebsiteController *>(top()));
    }

    void nothingWrittenPrompts()
    {
        openFeedback();
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("意见反馈"));
        submit();
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请输入意见反馈"));
        // A prompt notice uses the "prompt" image, unlike the "success" and "error" images shown
        // after an answer.
        QCOMPARE(UiProbe::noticeImage(), QStringLiteral("prompt"));
        // Typed, then deleted: the hint is back, and so is the prompt.
        feedback->feedBack()->setFocus();
        QTest::keyClicks(feedback->feedBack(), QStringLiteral("ab"));
        QTest::keyClick(feedback->feedBack(), Qt::Key_Backspace);
        QTest::keyClick(feedback->feedBack(), Qt::Key_Backspace);
        submit();
        QCOMPARE(UiProbe::noticeText(), QStringLiteral("请输入意见反馈"));
        // A short wait lets any request that did go out reach the server before the count.
        QTest::qWait(50);
        QCOMPARE(sent(), 0);
    }

    // Text longer than the box scrolls in it by a finger's drag, under a thin indicator and no
    // desktop scroll bar.
    void longTextScrollsByADrag()
    {
        openFeedback();
        EMTextView *box = feedback->feedBack();
        UiProbe::tap(box);
        type(box, QStringLiteral("桌子太小，灯光偏暗，希望改进。").repeated(20));
        QScrollBar *bar = box->verticalScrollBar();
        // Scrolled along as it was typed.
        const int typedTo = bar->value();
        QVERIFY(typedTo > 0);
        // The desktop scroll bar stays hidden even though its value tracks the scrolling.
        QVERIFY(!bar->isVisible());
        // The thin indicator is looked up as a direct child named scrollIndicator, at most 4
        // points wide.
        auto *indicator = box->findChild<QWidget *>(QStringLiteral("scrollIndicator"), Qt::FindDirectChildrenOnly);
        QVERIFY(indicator && indicator->isVisible());
        QVERIFY(indicator->width() <= 4);
        // Compared with the stored screenshot named feedback-long-text.
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("feedback-long-text"));
        const QPoint middle = box->mapTo(&env->window(), box->rect().center());
        // A slow drag 120 points downward pulls the text back toward its start, so the value falls
        // below typedTo. The text must stay unchanged, so the drag does not edit it.
        UiProbe::slowDrag(middle - QPoint(0, 60), middle + QPoint(0, 60));
        QTRY_VERIFY(bar->value() < typedTo);
        QCOMPARE(box->text(), QStringLiteral("桌子太小，灯光偏暗，希望改进。").repeated(20));
    }

    // The box opens with its hint, which the first tap clears.
    void opensWithTheHint()
    {
        openFeedback();
        EMTextView *box = feedback->feedBack();
        // Before focus the box shows its hint in the hint colour; the tap's focus clears it and
        // leaves empty plain text.
        QVERIFY(box->isShowingPlaceholder());
        QCOMPARE(box->displayedColor(), box->placeholderColor());
        UiProbe::tap(box);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->toPlainText(), QString());
    }

    // Reached as a member reaches it, a tap on its row in 设置 in the active window: the focus
    // leaving the settings page does not land in the box and clear its hint.
    void opensFromTheSettingsWithTheHint()
    {
        auto *settings = new My_SettingController;
        env->navigation()->pushViewController(settings, false);
        env->window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env->window()));
        MenuRow *row = nullptr;
        // The row is found by its title among the settings page's MenuRows; with several matches
        // the last one wins.
        for (MenuRow *each : settings->view()->findChildren<MenuRow *>())
            if (each->title() == QStringLiteral("意见反馈"))
                row = each;
        QVERIFY(row);
        UiProbe::tap(row);
        QTRY_VERIFY(qobject_cast<FeedbackController *>(top()));
        // Waits until the settings page is hidden, so its focus change has already happened before
        // the hint is checked.
        QTRY_VERIFY(!settings->view()->isVisible());
        auto *box = static_cast<FeedbackController *>(top())->feedBack();
        QVERIFY(box->isShowingPlaceholder());
        QCOMPARE(box->displayedColor(), box->placeholderColor());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("closes");
        // Each row gives the typed text, the server's body and status, the notice expected (empty
        // skips the text check) and whether the page closes. Only code "200" closes it.
        QTest::newRow("200") << QStringLiteral("希望多办比赛") << answer(QStringLiteral("200")) << 200
                             << QStringLiteral("提交成功") << true;
        // Spaces count as written text: they pass the empty check and are sent as typed.
        QTest::newRow("spaces are sent") << QStringLiteral("   ") << answer(QStringLiteral("200")) << 200
                                         << QStringLiteral("提交成功") << true;
        // A refusal shows the server's info text and leaves the page open.
        QTest::newRow("refused") << QStringLiteral("希望多办比赛") << answer(QStringLiteral("300"), {}, QStringLiteral("提交太频繁"))
                                 << 200 << QStringLiteral("提交太频繁") << false;
        // A body that is not JSON, or a 503, shows an error notice with whatever text the page
        // picks.
        QTest::newRow("not JSON") << QStringLiteral("希望多办比赛") << QByteArray("<html>") << 200 << QString() << false;
        QTest::newRow("transport") << QStringLiteral("希望多办比赛") << QByteArray("{}") << 503 << QString() << false;
    }
    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(bool, closes);
        // The answer is registered before the page opens, so it is in place for the first
        // submission.
        env->server().reply(kOpinion, body, status);
        openFeedback();
        type(feedback->feedBack(), typed);
        submit();
        QTRY_COMPARE(sent(), 1);
        // The request carries exactly the typed text, the member id and flag "0".
        QCOMPARE(env->server().lastRequest(kOpinion).v,
                 QVariant(QVariantMap{{"content", typed}, {"memberId", kMemberId}, {"flag", "0"}}));
        QTRY_VERIFY(UiProbe::noticeShown());
        // The notice image is "success" when the page closes and "error" otherwise.
        QCOMPARE(UiProbe::noticeImage(), closes ? QStringLiteral("success") : QStringLiteral("error"));
        if (!notice.isEmpty())
            QCOMPARE(UiProbe::noticeText(), notice);
        // A closed page is no longer on top; a page left open keeps the typed text for another
        // try.
        QCOMPARE(top() != feedback, closes);
        if (!closes)
            QCOMPARE(feedback->opinionText(), typed);
    }

    void quickRepeatedTapsSendOnce()
    {
        // Answered with code 300 after a 200 ms delay, so the second tap falls while the first
        // request is still unanswered.
        env->server().reply(kOpinion, answer(QStringLiteral("300"), {}, QStringLiteral("忙")), 200, 200);
        openFeedback();
        type(feedback->feedBack(), QStringLiteral("意见"));
        submit();
        // Tapped again before the answer: nothing more is sent.
        submit();
        QTRY_COMPARE(UiProbe::noticeText(), QStringLiteral("忙"));
        QCOMPARE(sent(), 1);
        // Once the answer is in, the member may try again.
        submit();
        QTRY_COMPARE(sent(), 2);
    }
};

QTEST_MAIN(TestAboutFeedback)
#include "tst_aboutfeedback.moc"
