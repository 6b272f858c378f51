/*
 * Checks the QR card and the bound-number pages reached from the profile screen, each test in a
 * fresh TestEnvironment with the fixture member signed in. The card tests decode the drawn QR
 * image with ZXing and watch the fake server's request log to see when the avatar is fetched or
 * reused. The phone tests inspect the pushed controllers, the pixels and font size of their
 * buttons, and where back leads.
 */
#include "core/AppConfig.h"
#include "member/My_QrCodeController.h"
#include "member/My_UserInfoController.h"
#include "member/My_updPhone2Controller.h"
#include "member/My_updPhoneController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "tests/member/MemberFixture.h"
#include "tests/support/UiProbe.h"

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace MemberFixture;

namespace {
// What a scanner reads from the card's QR view.
QString scanned(QLabel *view)
{
    // The pixmap is turned into 8-bit grey and handed to ZXing as luminance rows. bytesPerLine is
    // passed because QImage rows can be padded. An unreadable or absent code gives a null string.
    const QImage grey = view->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    const ZXing::Result result = ZXing::ReadBarcode(
        ZXing::ImageView(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine())),
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

QByteArray png()
{
    // A 20×20 solid blue image encoded as PNG in memory, served as the avatar body.
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The bound-number pages and the QR card.
class TestPhoneAndQr : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // signIn stores the fixture member, whose login name the card is expected to encode.
        signIn();
    }

    void cleanup() { env.reset(); }

    void cardOpenedAsByTheScanner()
    {
        // With no head URL or name set, the card shows an empty name, still encodes the login
        // name, and sends nothing; the 100 ms wait lets any stray fetch show up.
        auto *card = new My_QrCodeController;
        env->navigation()->pushViewController(card, false);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("二维码名片"));
        QCOMPARE(card->headName()->text(), QString());
        QCOMPARE(scanned(card->qrCodeImage()), kLoginName);
        QTest::qWait(100);
        QCOMPARE(env->server().requests().size(), 0);
        QVERIFY(card->headImg()->pixmap().isNull());
    }

    void secondOpeningTakesTheAvatarFromTheCache()
    {
        const QString path = QStringLiteral("upload/head/wang.png");
        env->server().reply(path, png(), 200, 0, "image/png");
        // The same URL is opened twice and both openings show the avatar, but the server sees one
        // request, so the second image comes from the cache.
        for (int opening = 1; opening <= 2; ++opening) {
            auto *card = new My_QrCodeController;
            card->setHeadUrl(env->server().baseUrl() + path);
            card->setName(QStringLiteral("老王"));
            env->navigation()->pushViewController(card, false);
            QCOMPARE(card->headName()->text(), QStringLiteral("老王"));
            QTRY_VERIFY(!card->headImg()->pixmap().isNull());
            QCOMPARE(scanned(card->qrCodeImage()), kLoginName);
            env->navigation()->popViewControllerAnimated(false);
        }
        QCOMPARE(env->server().requests(path).size(), 1);
    }

    void aFailedAvatarFetchLeavesTheView()
    {
        auto *card = new My_QrCodeController;
        // Nothing is registered for this path; after its single request, the view stays without a
        // pixmap.
        card->setHeadUrl(env->server().baseUrl() + QStringLiteral("upload/head/missing.png"));
        env->navigation()->pushViewController(card, false);
        QTRY_COMPARE(env->server().requests().size(), 1);
        QTest::qWait(100);
        QVERIFY(card->headImg()->pixmap().isNull());
    }

    // The phone row needs one more tap, on "更换手机号", before its action appears.
    void actionTitleSize_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("绑定手机's 下一步") << int(My_UserInfoController::PhoneRow) << QStringLiteral("下一步");
        QTest::newRow("重置密码's 确定") << int(My_UserInfoController::PasswordRow) << QStringLiteral("确定");
    }

    // The page's action reads in the size of its other titles (16 to 17 px), not the 12 px of
    // a bare button.
    void actionTitleSize()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        auto *profile = new My_UserInfoController;
        env->navigation()->pushViewController(profile, false);
        QVERIFY(UiProbe::tap(profile->tableView()->row(row)));
        if (row == My_UserInfoController::PhoneRow)
            QVERIFY(UiProbe::tapButtonIn(env->navigation()->topViewController()->view(), QStringLiteral("更换手机号")));
        // The last button whose text matches wins; the test fails if none matches.
        QPushButton *action = nullptr;
        for (QPushButton *button : env->navigation()->topViewController()->view()->findChildren<QPushButton *>()) {
            if (button->text() == title)
                action = button;
        }
        QVERIFY(action);
        // Polishing applies the style before the font is read, so QFontInfo reports the styled
        // size rather than the default.
        action->ensurePolished();
        const int pixels = QFontInfo(action->font()).pixelSize();
        QVERIFY2(pixels >= 16 && pixels <= 17, qPrintable(QString::number(pixels)));
    }

    void phonePagesAndTheirWayBack()
    {
        auto *profile = new My_UserInfoController;
        env->navigation()->pushViewController(profile, false);
        UiProbe::tap(profile->tableView()->row(My_UserInfoController::PhoneRow));
        auto *phone = qobject_cast<My_updPhoneController *>(env->navigation()->topViewController());
        QVERIFY(phone);
        QCOMPARE(phone->numberLabel()->text(), QStringLiteral("绑定的手机号\n") + kLoginName);
        // "更换手机号" drawn from 10 in at the left, its arrow at the right end, 15 in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *change = phone->view()->findChild<QPushButton *>(QStringLiteral("changeNumber"));
        const QImage drawn = change->grab().toImage();
        // inkLeft starts past the right edge and inkRight at -1, so a fully white grab leaves both
        // bounds failing.
        int inkLeft = drawn.width();
        int inkRight = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixelColor(x, y) != QColor(Qt::white)) {
                    inkLeft = qMin(inkLeft, x);
                    inkRight = qMax(inkRight, x);
                }
            }
        }
        // First ink must lie 10 to 13 px in and last ink 16 to 20 px before the width; on a 375 px
        // button, for example, that is x between 355 and 359.
        QVERIFY2(inkLeft >= 10 && inkLeft <= 13, qPrintable(QString::number(inkLeft)));
        QVERIFY2(inkRight >= change->width() - 20 && inkRight <= change->width() - 16, qPrintable(QString::number(inkRight)));
        QVERIFY(UiProbe::tapButtonIn(phone->view(), QStringLiteral("更换手机号")));
        auto *password = qobject_cast<My_updPhone2Controller *>(env->navigation()->topViewController());
        QVERIFY(password);
        QCOMPARE(UiProbe::navigationTitle(), QStringLiteral("绑定手机"));
        password->password()->setText(kPassword);
        QTest::qWait(50);
        // With the password typed, tapping next leaves this page on top.
        UiProbe::tap(password->nextButton());
        QCOMPARE(env->navigation()->topViewController(), password);
        QTest::qWait(50);
        // Nothing but the profile page's avatar went to the server.
        for (const RecordedRequest &request : env->server().requests())
            QVERIFY2(request.path.startsWith(QLatin1String("upload/")), qPrintable(request.path));
        // Back lands on the profile page, past the phone page.
        UiProbe::tapBarItem(password->navigationItem()->leftBarButtonItem());
        QCOMPARE(env->navigation()->topViewController(), profile);
    }
};

// QTEST_MAIN creates the application and runs each private slot between init and cleanup.
QTEST_MAIN(TestPhoneAndQr)
#include "tst_phoneandqr.moc"
