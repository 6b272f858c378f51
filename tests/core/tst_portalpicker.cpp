/*
 * Runs the image picker against a fake desktop-portal file chooser on a private session bus that
 * the test starts itself. initTestCase launches dbus-daemon, points the process at it through
 * environment variables, and registers FakePortal under the portal's service name and object path.
 * When the picker's "其他位置" entry is tapped, FakePortal::OpenFile records the title and options and
 * exports a FakePortalRequest at the request path. The test then either sends a Response with
 * answer() or checks that the page's cancel calls Close on that request. Without dbus-daemon the
 * whole case is skipped.
 */
#include "core/ImagePicker.h"
#include "core/MediaLibraryPage.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTest>

namespace {
// The desktop portal's file chooser as a desktop offers it on the session bus: it notes each
// request and answers when the test says, as the member would in its window.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    using QObject::QObject;
    // Set when the app calls Close on the request, which is how the page's cancel reaches the
    // portal's window.
    bool closed = false;

public Q_SLOTS:
    void Close() { closed = true; }
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakePortal(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }
    // Exported as the interface's version property.
    uint version() const { return 3; }

    QString title;
    QVariantMap options;
    QString requestPath;
    // Tests clear it before tapping so QTRY can wait for the request made by that tap.
    QPointer<FakePortalRequest> request;

    // The member chose `paths` in the portal's window (or cancelled it: none).
    void answer(const QStringList &paths)
    {
        // Paths become file URIs; the response code is 0 when something was chosen and 1, the
        // portal's cancelled code, when nothing was.
        QStringList uris;
        for (const QString &path : paths)
            uris.append(QUrl::fromLocalFile(path).toString());
        QDBusMessage response = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << uint(paths.isEmpty() ? 1 : 0) << QVariantMap{{QStringLiteral("uris"), uris}};
        // Sent as a Response signal from the request's path, where the app listens for the result
        // of its call.
        m_bus.send(response);
    }

public Q_SLOTS:
    // The first argument, the parent window, is ignored; the caller's message is passed in to find
    // its bus name.
    QDBusObjectPath OpenFile(const QString &, const QString &dialogTitle, const QVariantMap &dialogOptions, const QDBusMessage &message)
    {
        title = dialogTitle;
        options = dialogOptions;
        // The request path is built from the caller's unique name without its leading ':' and with
        // '.' turned into '_', then the handle_token option; for example ":1.42" becomes "1_42".
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                          .arg(sender, dialogOptions.value(QStringLiteral("handle_token")).toString());
        request = new FakePortalRequest(this);
        // Exports Close at the request path so the app's cancel can reach it.
        m_bus.registerObject(requestPath, request, QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(requestPath);
    }

private:
    QDBusConnection m_bus;
};
} // namespace

// Where the desktop portal answers, the library page offers its chooser as "其他位置": the
// files chosen there reach the screen, and the page's "取消" closes the portal's window too.
class TestPortalPicker : public QObject {
    Q_OBJECT

    QProcess m_bus;
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<TestEnvironment> env;

    // Presents a photo-library picker, animated, from the given screen and returns it.
    ImagePicker *present(ViewController *screen)
    {
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        screen->presentViewController(picker, true);
        return picker;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A session bus of the test's own, with the portal on it, before anything asks for one.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Skips the whole case when dbus-daemon cannot be started.
        if (!m_bus.waitForStarted())
            QSKIP("dbus-daemon is not installed");
        // --print-address writes the bus address on the first line; this waits up to 10 s for it.
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        // Both variables must be set before anything in the process connects to the session bus or
        // creates a file dialog, so Qt uses the portal on this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
        // A separately named connection gives the fake its own bus name, so the app reaches it as
        // another peer.
        QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fakePortal"));
        QVERIFY(portalBus.isConnected());
        m_portal = std::make_unique<FakePortal>(portalBus);
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get(),
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // Disconnects before destroying the exported object, then stops the daemon.
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
        m_portal.reset();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void init() { env = std::make_unique<TestEnvironment>(QSize(375, 667)); }
    void cleanup() { env.reset(); }

    void filesChosenInThePortalReachTheScreen()
    {
        const QString photo = QDir(env->root()).filePath(QStringLiteral("desk.png"));
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(photo));
        struct Screen : ViewController, ImagePickerDelegate {
            QList<ImagePickerItem> picked;
            void imagePickerDidFinishPicking(ImagePicker *, const QList<ImagePickerItem> &items) override { picked = items; }
        };
        auto *screen = new Screen;
        env->navigation()->pushViewController(screen, false);
        QPointer<ImagePicker> picker = present(screen);
        picker->setDelegate(screen);
        // Waits until the library page shows the "其他位置" entry.
        QTRY_VERIFY(!UiProbe::widgetsShowing(picker->view(), QStringLiteral("其他位置")).isEmpty());
        QVERIFY(UiProbe::tapText(picker->view(), QStringLiteral("其他位置")));
        // The OpenFile call arrives over D-Bus asynchronously, hence QTRY.
        QTRY_COMPARE(m_portal->title, QStringLiteral("选择照片"));
        QCOMPARE(m_portal->options.value(QStringLiteral("modal")).toBool(), false);
        QCOMPARE(m_portal->options.value(QStringLiteral("multiple")).toBool(), false);
        // The portal sends current_folder as a NUL-terminated byte string, so the last byte is
        // dropped before comparing with the page's folder.
        QCOMPARE(QFile::decodeName(m_portal->options.value(QStringLiteral("current_folder")).toByteArray().chopped(1)),
                 picker->libraryPage()->folder());
        m_portal->answer({photo});
        QTRY_COMPARE(screen->picked.size(), 1);
        QCOMPARE(screen->picked.first().filePath, photo);
        QCOMPARE(screen->picked.first().originalImage.size(), QSize(20, 10));
        // After the answer the picker is either deleted or no longer presented.
        QVERIFY(!picker || !picker->presentingViewController());
    }

    void theCancelClosesThePortalsWindow()
    {
        auto *screen = new ViewController;
        env->navigation()->pushViewController(screen, false);
        QPointer<ImagePicker> picker = present(screen);
        QTRY_VERIFY(!UiProbe::widgetsShowing(picker->view(), QStringLiteral("其他位置")).isEmpty());
        // Cleared so the wait below sees only the request made by this tap.
        m_portal->request.clear();
        QVERIFY(UiProbe::tapText(picker->view(), QStringLiteral("其他位置")));
        QTRY_VERIFY(m_portal->request);
        QPointer<FakePortalRequest> request = m_portal->request;
        // The app's own page still answers beside the portal's window.
        QVERIFY(UiProbe::tapBarItem(picker->topViewController()->navigationItem()->leftBarButtonItem()));
        QVERIFY(!picker || !picker->presentingViewController());
        // Close arrives over the bus asynchronously, after the picker has been dismissed.
        QTRY_VERIFY(request && request->closed);
    }
};

QTEST_MAIN(TestPortalPicker)
#include "tst_portalpicker.moc"
