/*
 * Checks when FileChooser::preferDesktopPortal sets the platform theme to the desktop portal. Each
 * data row sets the session variables, then reads QT_QPA_PLATFORMTHEME back after the call. A
 * second test points the session bus at a path that does not exist. It checks that nothing is then
 * offered, and that open reports a cancel at once without showing a window. A Variables object
 * saves the listed variables when made and puts them back when destroyed, so each case leaves the
 * process environment as it found it.
 */
#include "platform/ui/FileChooser.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {
// The variables saved and restored; m_saved uses the same order and indexes.
const char *const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "DBUS_SESSION_BUS_ADDRESS"};

// Sets the variables for one case and puts the old values back after it.
class Variables {
public:
    Variables()
    {
        // An unset variable is saved as nullopt, so the destructor unsets it instead of setting it
        // to an empty value.
        for (const char *name : kVariables)
            m_saved.append(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
    ~Variables()
    {
        for (int i = 0; i < int(std::size(kVariables)); ++i) {
            if (m_saved.at(i))
                qputenv(kVariables[i], *m_saved.at(i));
            else
                qunsetenv(kVariables[i]);
        }
    }
    // An empty value unsets the variable, so an empty data cell means the variable is absent.
    static void set(const char *name, const QString &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }

private:
    QList<std::optional<QByteArray>> m_saved;
};
} // namespace

// Whether a member is offered the desktop portal's chooser: only on a desktop session, and only
// where the portal answers.
class TestFileChooser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thePortalOnlyOnADesktopSession_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("chosen");
        // A display, X11 or Wayland, gets the portal theme, and asking for xcb keeps it. Offscreen
        // or no display leaves the theme unset, and a theme the user already set is kept.
        QTest::newRow("X11 display") << "" << ":0" << "" << "" << "xdgdesktopportal";
        QTest::newRow("Wayland display") << "" << "" << "wayland-0" << "" << "xdgdesktopportal";
        QTest::newRow("xcb asked for") << "xcb" << ":0" << "" << "" << "xdgdesktopportal";
        QTest::newRow("offscreen") << "offscreen" << ":0" << "" << "" << "";
        QTest::newRow("no display") << "" << "" << "" << "" << "";
        QTest::newRow("the user's own theme") << "" << ":0" << "" << "kde" << "kde";
    }
    void thePortalOnlyOnADesktopSession()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, theme);
        QFETCH(QString, chosen);
        // Made before any set, and destroyed at the end of the function, which restores all the
        // variables.
        const Variables saved;
        Variables::set("QT_QPA_PLATFORM", platform);
        Variables::set("DISPLAY", display);
        Variables::set("WAYLAND_DISPLAY", wayland);
        Variables::set("QT_QPA_PLATFORMTHEME", theme);
        FileChooser::preferDesktopPortal();
        QCOMPARE(qEnvironmentVariable("QT_QPA_PLATFORMTHEME"), chosen);
    }

    // With the portal's theme in force but no portal on the bus, nothing is offered and nothing
    // opens: opening reports the chooser cancelled at once.
    void withoutThePortalNothingOpens()
    {
        const Variables saved;
        TestEnvironment env(QSize(375, 667));
        Variables::set("QT_QPA_PLATFORMTHEME", QStringLiteral("xdgdesktopportal"));
        // No bus listens at this path, so the portal cannot answer.
        Variables::set("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/velmora-bus"));
        bool offered = false;
        FileChooser::whenAvailable(&env.window(), [&offered] { offered = true; });
        FileChooser chooser(&env.window());
        QSignalSpy chosen(&chooser, &FileChooser::chosen);
        QSignalSpy cancelled(&chooser, &FileChooser::cancelled);
        chooser.open({.title = QStringLiteral("选择照片"),
                      .nameFilters = {QStringLiteral("照片 (*.png *.jpg)")},
                      .folder = FileChooser::folder(QStandardPaths::PicturesLocation)});
        // The cancel is already reported when open returns, before any event processing.
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(chosen.isEmpty());
        QVERIFY(!chooser.isOpen());
        // Gives any queued availability callback time to run before checking that it never did.
        QTest::qWait(50);
        QVERIFY(!offered);
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Only the test window is visible: no chooser dialog was shown.
        QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget *widget) { return widget->isVisible(); }), 1);
    }
};

QTEST_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
