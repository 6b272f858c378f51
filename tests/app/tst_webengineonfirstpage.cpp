#include "app/MainController.h"
#include "core/ServerPageController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "tests/app/ShellHarness.h"
#include "tests/home/WebPageProbe.h"
#include "tests/support/UiProbe.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTest>

namespace {
// What the web engine brings into a process: its own libraries, Qt Quick and QML below them,
// and, on a machine with a GPU, the GL stack its shared context starts (Mesa's GLX driver; its
// rasteriser with LLVM would draw GL without one, where the engine draws in software instead).
const QStringList kEngineLibraries{QStringLiteral("libQt6WebEngine"), QStringLiteral("libQt6Quick"),
                                   QStringLiteral("libQt6Qml"),       QStringLiteral("libGL.so"),
                                   QStringLiteral("libGLX_mesa"),     QStringLiteral("libLLVM"),
                                   QStringLiteral("swrast"),          QStringLiteral("libgallium")};

QStringList mappedEngineLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QSet<QString> found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString name = QFileInfo(QString::fromUtf8(line.mid(line.indexOf('/')))).fileName();
        for (const QString &library : kEngineLibraries) {
            if (line.contains('/') && name.contains(library))
                found.insert(name);
        }
    }
    QStringList names = found.values();
    names.sort();
    return names;
}

// A figure of /proc/self/status ("VmRSS") or smaps_rollup ("Pss"), in kB.
qint64 memoryKb(const QString &file, const QByteArray &key)
{
    QFile figures(QStringLiteral("/proc/self/") + file);
    if (!figures.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : figures.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void printMemory(const char *when)
{
    qInfo("%s: VmRSS %lld kB, Pss %lld kB", when, memoryKb(QStringLiteral("status"), "VmRSS"),
          memoryKb(QStringLiteral("smaps_rollup"), "Pss"));
}

// The order list's page, in a colour no screen of the app has, so that its drawing shows.
const QColor kPageColour(0xd0, 0x40, 0x20);
const QByteArray kOrdersPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>订单</title></head>"
                               "<body style=\"margin:0;background:#d04020;height:2000px\"></body></html>";
} // namespace

// The web engine is loaded with the first web page, not before: a member signed in and idle on
// 消息 has nothing of it mapped, nor Qt Quick, nor the GL stack, and the first server page the
// member opens brings it in and is drawn. Prints the memory and the page's opening time; asserts
// no figure.
class TestWebEngineOnFirstPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idleWithoutTheEngineThenTheFirstPageBringsIt()
    {
        ShellHarness shell;
        shell.env().server().reply(QStringLiteral("shop/order/index.html"), kOrdersPage, 200, 0, "text/html; charset=utf-8");
        shell.signIn();
        Window *window = shell.window();
        const auto tab = [window](int index) {
            return qobject_cast<QAbstractButton *>(ViewTag::viewWithTag(window, MainController::kTabButtonTag + index));
        };
        QVERIFY(UiProbe::tap(tab(1)));
        QVERIFY(tab(1)->isChecked());
        QTest::qWait(1000);
        QCOMPARE(mappedEngineLibraries(), QStringList());
        printMemory("signed in, idle on 消息");

        QVERIFY(UiProbe::tap(tab(3)));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(UiProbe::tapText(window, QStringLiteral("我的订单")));
        auto *orders = qobject_cast<ServerPageController *>(shell.top());
        QVERIFY(orders);
        // The engine is loaded under the waiting indicator.
        QVERIFY(!UiProbe::waitingHints(orders->view()).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(WebPageProbe::title(orders), QStringLiteral("订单"), WebPageProbe::kLoadMs);
        const auto pageColour = [orders] {
            QWidget *web = orders->webView()->widget();
            return web->grab().toImage().pixelColor(web->width() / 2, web->height() / 2);
        };
        QTRY_COMPARE_WITH_TIMEOUT(pageColour(), kPageColour, WebPageProbe::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(UiProbe::waitingHints(orders->view()).isEmpty(), WebPageProbe::kLoadMs);
        qInfo("the first server page: %lld ms from the tap to the drawn page", static_cast<long long>(clock.elapsed()));
        const QStringList mapped = mappedEngineLibraries();
        QVERIFY2(!mapped.filter(QStringLiteral("libQt6WebEngineCore.so")).isEmpty(), qPrintable(mapped.join(QLatin1Char(' '))));
        QVERIFY2(!mapped.filter(QStringLiteral("libQt6Quick.so")).isEmpty(), qPrintable(mapped.join(QLatin1Char(' '))));
        printMemory("with the page");
    }
};

QTEST_MAIN(TestWebEngineOnFirstPage)
#include "tst_webengineonfirstpage.moc"
