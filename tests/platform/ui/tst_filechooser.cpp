#include "platform/ui/FileChooser.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <optional>

namespace {
const char *const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "DBUS_SESSION_BUS_ADDRESS"};

// Sets the variables for one case and puts the old values back after it.
class Variables {
public:
    Variables()
    {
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

// Which chooser a member gets: the desktop portal's on a desktop session, Qt's own dialog where
// the portal does not answer.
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
        const Variables saved;
        Variables::set("QT_QPA_PLATFORM", platform);
        Variables::set("DISPLAY", display);
        Variables::set("WAYLAND_DISPLAY", wayland);
        Variables::set("QT_QPA_PLATFORMTHEME", theme);
        FileChooser::preferDesktopPortal();
        QCOMPARE(qEnvironmentVariable("QT_QPA_PLATFORMTHEME"), chosen);
    }

    // With the portal's theme in force but no portal on the bus, Qt's own dialog opens, once the
    // bus has answered, and cancelling it says so.
    void withoutThePortalQtsDialogOpens()
    {
        const Variables saved;
        TestEnvironment env(QSize(375, 667));
        Variables::set("QT_QPA_PLATFORMTHEME", QStringLiteral("xdgdesktopportal"));
        Variables::set("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/velmora-bus"));
        FileChooser chooser(&env.window());
        QSignalSpy chosen(&chooser, &FileChooser::chosen);
        QSignalSpy cancelled(&chooser, &FileChooser::cancelled);
        chooser.open({.title = QStringLiteral("选择照片"),
                      .nameFilters = {QStringLiteral("照片 (*.png *.jpg)")},
                      .folder = FileChooser::folder(QStandardPaths::PicturesLocation)});
        QVERIFY(chooser.isOpen());
        QTRY_VERIFY(chooser.dialog() && chooser.dialog()->isVisible());
        QFileDialog *dialog = chooser.dialog();
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("照片 (*.png *.PNG *.jpg *.JPG)")});
        UiProbe::tap(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(chosen.isEmpty());
        QVERIFY(!chooser.isOpen());
        QTRY_VERIFY(!chooser.dialog());
    }

    // The list of files reads whole and in the app's language: size, kind and date each fit their
    // column, the kind and the date in Chinese whatever the system's locale.
    void qtsDialogListsFilesReadably()
    {
        TestEnvironment env(QSize(375, 667));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QImage(QSize(40, 30), QImage::Format_RGB32).save(folder.filePath(QStringLiteral("IMG_0001.JPG")), "JPG"));
        FileChooser chooser(&env.window());
        chooser.open({.title = QStringLiteral("选择照片"), .nameFilters = {QStringLiteral("照片 (*.jpg)")}, .folder = folder.path()});
        QTRY_VERIFY(chooser.dialog() && chooser.dialog()->isVisible());
        auto *details = chooser.dialog()->findChild<QTreeView *>();
        QVERIFY(details);
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), 1);
        QTRY_VERIFY(details->model()->index(0, 2, details->rootIndex()).data().toString().contains(QStringLiteral("图像")));
        const QString date = details->model()->index(0, 3, details->rootIndex()).data().toString();
        QVERIFY2(!date.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(date));
        for (int column = 1; column < 4; ++column) {
            const QString text = details->model()->index(0, column, details->rootIndex()).data().toString();
            QVERIFY2(details->fontMetrics().horizontalAdvance(text) < details->header()->sectionSize(column),
                     qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(details->header()->sectionSize(column))));
        }
        chooser.close();
    }
};

QTEST_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
