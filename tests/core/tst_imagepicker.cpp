#include "core/ImagePicker.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// Types a file name as a member does; the completion list it opens closes before the next tap,
// as a click anywhere outside it would close it (it would take that click for itself).
void typeName(QLineEdit *name, const QString &text)
{
    QTest::keyClicks(name, text);
    if (QCompleter *completer = name->completer(); completer && completer->popup()->isVisible())
        completer->popup()->hide();
}
// The screen that opens the picker and hears what was picked.
class PickingScreen : public ViewController, public ImagePickerDelegate {
public:
    QList<QList<ImagePickerItem>> picks;
    int cancels = 0;
    // Whether the picker was already off screen when the report came.
    QList<bool> closedBeforeReport;

    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override
    {
        closedBeforeReport.append(!picker->presentingViewController() && !picker->view()->isVisible());
        picks.append(items);
    }
    void imagePickerDidCancel(ImagePicker *picker) override
    {
        closedBeforeReport.append(!picker->presentingViewController() && !picker->view()->isVisible());
        ++cancels;
    }
};

// A picture whose left half is red and right half blue, so crops can be told apart.
QImage twoColours(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
    return image;
}
} // namespace

class TestImagePicker : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    PickingScreen *screen = nullptr;
    QByteArray m_configHome;

    ImagePicker *present(ImagePicker::Source source = ImagePicker::Source::PhotoLibrary)
    {
        auto *picker = new ImagePicker(source);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        return picker;
    }

    // The desktop's pictures and movies folders, under the test's root.
    QString userFolder(const QString &name) const { return QDir(env->root()).filePath(name); }

    QFileDialog *chooserDialog(ImagePicker *picker)
    {
        return picker->fileChooser() ? picker->fileChooser()->dialog() : nullptr;
    }

    QPushButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        auto *box = dialog->findChild<QDialogButtonBox *>();
        return box ? box->button(which) : nullptr;
    }

    // Whether the dialog lists `name` in the folder it shows (read on Qt's own thread).
    static bool lists(QFileDialog *dialog, const QString &name)
    {
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        return list
               && !list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, name, 1, Qt::MatchExactly).isEmpty();
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(QSize(375, 667));
        screen = new PickingScreen;
        env->navigation()->pushViewController(screen, false);
        // The desktop's folders as the user's dirs file names them.
        QDir(env->root()).mkpath(QStringLiteral("config"));
        QDir(env->root()).mkpath(QStringLiteral("图片"));
        QDir(env->root()).mkpath(QStringLiteral("视频"));
        QFile dirs(QDir(env->root()).filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\n")
                       .arg(userFolder(QStringLiteral("图片")), userFolder(QStringLiteral("视频")))
                       .toUtf8());
        dirs.close();
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(env->root()).filePath(QStringLiteral("config")).toUtf8());
    }

    void cleanup()
    {
        ImagePicker::overrideCameraAvailability(std::nullopt);
        if (m_configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_configHome);
        env.reset();
    }

    // The library opens the desktop's chooser, here Qt's own dialog: a window of its own over the
    // app's, in Chinese, on the pictures (or movies) folder with the matching filter.
    void theChooserOpensOnTheFolderInChinese_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("filter");
        QTest::newRow("photos") << int(ImagePicker::Images) << "选择照片" << "图片" << "照片";
        QTest::newRow("movies") << int(ImagePicker::Movies) << "选择视频" << "视频" << "视频";
        QTest::newRow("both") << int(ImagePicker::Images | ImagePicker::Movies) << "选择照片或视频" << "图片" << "照片";
    }
    void theChooserOpensOnTheFolderInChinese()
    {
        QFETCH(int, types);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        QFETCH(QString, filter);
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setMediaTypes(ImagePicker::MediaTypes(types));
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QFileDialog *dialog = chooserDialog(picker);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->window()->parentWidget()->window(), &env->window());
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(QDir(dialog->directory()).absolutePath(), userFolder(folder));
        QCOMPARE(dialog->selectedNameFilter().section(QStringLiteral(" ("), 0, 0), filter);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // Qt's own texts in Chinese.
        QCOMPARE(dialogButton(dialog, QDialogButtonBox::Open)->text(), QStringLiteral("打开(&O)"));
        QCOMPARE(dialogButton(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("查找范围："));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("文件名称(&N)："));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("文件类型："));
        // Behind it, the picker says where to choose.
        auto *hint = picker->view()->findChild<QLabel *>(QStringLiteral("chooserHint"));
        QCOMPARE(hint->text(), QStringLiteral("请在打开的窗口中选择%1").arg(filter));
        VELMORA_VERIFY_SCREEN(dialog, QStringLiteral("file-chooser-") + QTest::currentDataTag());
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("picker-behind-chooser-") + QTest::currentDataTag());
    }

    // A file chosen in the dialog, a camera's upper-case name among them, reaches the screen once
    // the picker has closed.
    void aChosenFileReachesTheScreen()
    {
        const QString photo = QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("IMG_0001.JPG"));
        QVERIFY(twoColours(30, 20).save(photo, "JPG"));
        QFile(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QFileDialog *dialog = chooserDialog(picker);
        QVERIFY(dialog);
        QTRY_VERIFY(lists(dialog, QStringLiteral("IMG_0001.JPG")));
        QVERIFY(!lists(dialog, QStringLiteral("notes.txt")));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        UiProbe::tap(name);
        typeName(name, QStringLiteral("IMG_0001.JPG"));
        UiProbe::tap(dialogButton(dialog, QDialogButtonBox::Open));
        QTRY_COMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0].size(), 1);
        QCOMPARE(screen->picks[0][0].filePath, photo);
        QCOMPARE(screen->picks[0][0].originalImage.size(), QSize(30, 20));
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
        QCOMPARE(screen->cancels, 0);
    }

    // Cancelling the dialog cancels the pick; after files that could not be read the picker's
    // button opens the dialog again.
    void cancelAndChooseAgain()
    {
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        const QString broken = QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QFileDialog *dialog = chooserDialog(picker);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QTRY_VERIFY(lists(dialog, QStringLiteral("broken.png")));
        typeName(name, QStringLiteral("broken.png"));
        UiProbe::tap(dialogButton(dialog, QDialogButtonBox::Open));
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
        QVERIFY(!picker->fileChooser()->isOpen());
        QVERIFY(picker->presentingViewController());
        // No window to choose in: the page offers its button, not the hint about that window.
        auto *hint = picker->view()->findChild<QLabel *>(QStringLiteral("chooserHint"));
        QVERIFY(!hint->isVisible());

        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("选择照片")));
        dialog = chooserDialog(picker);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(hint->isVisible());
        UiProbe::tap(dialogButton(dialog, QDialogButtonBox::Cancel));
        QCOMPARE(screen->cancels, 1);
        QVERIFY(screen->picks.isEmpty());
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
        QVERIFY(!picker->fileChooser() || !picker->fileChooser()->isOpen());
    }

    void pickedPhotosReachTheScreenAfterThePickerClosed()
    {
        ImagePicker *picker = present();
        picker->setMaximumCount(3);
        QVERIFY(picker->view()->isVisible());
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());

        picker->pickImages({twoColours(40, 20), twoColours(10, 10)});
        QCOMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0].size(), 2);
        QCOMPARE(screen->picks[0][0].originalImage.size(), QSize(40, 20));
        QVERIFY(screen->picks[0][0].editedImage.isNull());
        QCOMPARE(screen->picks[0][0].image().size(), QSize(40, 20));
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    void moreThanTheMaximumIsRefused()
    {
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->pickImages({twoColours(4, 4), twoColours(4, 4), twoColours(4, 4)});
        QVERIFY(screen->picks.isEmpty());
        QCOMPARE(UiProbe::toastText(), QStringLiteral("最多只能选择2个"));
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());
    }

    void editingCropsASquareTheMemberPlaces_data()
    {
        QTest::addColumn<QRect>("asked");
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("left edge") << QRect(0, 0, 20, 20) << QRect(0, 0, 20, 20) << qRgb(255, 0, 0);
        QTest::newRow("right edge") << QRect(40, 0, 20, 20) << QRect(40, 0, 20, 20) << qRgb(0, 0, 255);
        QTest::newRow("past the right edge") << QRect(90, 5, 20, 20) << QRect(40, 0, 20, 20) << qRgb(0, 0, 255);
        QTest::newRow("larger than the picture") << QRect(-5, -5, 100, 80) << QRect(0, 0, 20, 20) << qRgb(255, 0, 0);
    }
    void editingCropsASquareTheMemberPlaces()
    {
        QFETCH(QRect, asked);
        QFETCH(QRect, kept);
        QFETCH(QRgb, colour);
        QVERIFY(twoColours(60, 20).save(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("wide.png"))));
        ImagePicker *picker = present();
        picker->setAllowsEditing(true);
        QTRY_VERIFY(chooserDialog(picker) && lists(chooserDialog(picker), QStringLiteral("wide.png")));
        typeName(chooserDialog(picker)->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("wide.png"));
        UiProbe::tap(dialogButton(chooserDialog(picker), QDialogButtonBox::Open));
        QTRY_VERIFY(picker->isCropping());
        QVERIFY(screen->picks.isEmpty());
        // Centred square by default.
        QCOMPARE(picker->cropRect(), QRect(20, 0, 20, 20));

        picker->setCropRect(asked);
        QCOMPARE(picker->cropRect(), kept);
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("选取")));
        QCOMPARE(screen->picks.size(), 1);
        const ImagePickerItem item = screen->picks[0][0];
        QCOMPARE(item.originalImage.size(), QSize(60, 20));
        QCOMPARE(item.editedImage.size(), QSize(20, 20));
        QCOMPARE(item.image().pixel(10, 10), colour);
    }

    // "重选" opens the library's chooser again, whose cancel cancels the pick.
    void cancelAndRetakeWhileCropping()
    {
        QVERIFY(twoColours(30, 30).save(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("a.png"))));
        ImagePicker *picker = present();
        picker->setAllowsEditing(true);
        QTRY_VERIFY(chooserDialog(picker) && chooserDialog(picker)->isVisible());
        QTRY_VERIFY(lists(chooserDialog(picker), QStringLiteral("a.png")));
        typeName(chooserDialog(picker)->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), QStringLiteral("a.png"));
        UiProbe::tap(dialogButton(chooserDialog(picker), QDialogButtonBox::Open));
        QTRY_VERIFY(picker->isCropping());
        QVERIFY(!chooserDialog(picker));
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("重选")));
        QVERIFY(!picker->isCropping());
        QFileDialog *dialog = chooserDialog(picker);
        QVERIFY(dialog && dialog->isVisible());
        UiProbe::tap(dialogButton(dialog, QDialogButtonBox::Cancel));
        QCOMPARE(screen->cancels, 1);
        QVERIFY(screen->picks.isEmpty());
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    void filesAreReadOffTheUiThread()
    {
        const QString good = QDir(env->root()).filePath(QStringLiteral("a.png"));
        QVERIFY(twoColours(3000, 1000).save(good));
        const QString movie = QDir(env->root()).filePath(QStringLiteral("b.mp4"));
        QFile(movie).open(QIODevice::WriteOnly);
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->setMediaTypes(ImagePicker::Images | ImagePicker::Movies);
        picker->pickFiles({good, movie});
        QVERIFY(screen->picks.isEmpty());
        QTRY_COMPARE(screen->picks.size(), 1);
        const QList<ImagePickerItem> items = screen->picks[0];
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].kind, ImagePickerItem::Kind::Photo);
        QCOMPARE(items[0].filePath, good);
        // Large pictures come down to the picker's limit.
        QCOMPARE(items[0].originalImage.size(), QSize(ImagePicker::kMaximumSide, ImagePicker::kMaximumSide / 3));
        QCOMPARE(items[1].kind, ImagePickerItem::Kind::Movie);
        QVERIFY(items[1].originalImage.isNull());
    }

    void unreadableFilesKeepThePickerOpen()
    {
        const QString broken = QDir(env->root()).filePath(QStringLiteral("broken.jpg"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->pickFiles({broken, QDir(env->root()).filePath(QStringLiteral("missing.png"))});
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
        QVERIFY(screen->picks.isEmpty());
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());
    }

    void aScreenGoneBeforeThePickHearsNothing()
    {
        const QString good = QDir(env->root()).filePath(QStringLiteral("a.png"));
        QVERIFY(twoColours(10, 10).save(good));
        auto *other = new PickingScreen;
        QPointer<ImagePicker> picker = new ImagePicker;
        picker->setDelegate(other);
        screen->presentViewController(picker, false);
        picker->pickFiles({good});
        delete other;
        picker->pickImages({twoColours(5, 5)});
        QVERIFY(!picker || !picker->presentingViewController());
        QTest::qWait(50);
    }

    void aStillFromTheCamera()
    {
        QPointer<FakeCameraSource> camera;
        CameraDevices::shared()->setFactory([&camera](QObject *parent) {
            camera = new FakeCameraSource(parent);
            return camera.data();
        });
        ImagePicker *picker = present(ImagePicker::Source::Camera);
        picker->setAllowsEditing(true);
        QVERIFY(camera);
        QVERIFY(camera->isRunning());
        camera->pushFrame(twoColours(40, 40));
        QTRY_VERIFY(!camera->lastFrame().isNull());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("拍照")));
        QVERIFY(picker->isCropping());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("选取")));
        QCOMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0][0].image().size(), QSize(40, 40));
        QVERIFY(screen->picks[0][0].filePath.isEmpty());
        // The camera goes off with the picker.
        QVERIFY(!camera || !camera->isRunning());
        CameraDevices::shared()->setFactory({});
    }

    void cameraOnlyWhereThereIsOne()
    {
        QVERIFY(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::PhotoLibrary));
        ImagePicker::overrideCameraAvailability(false);
        QVERIFY(!ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera));
        ImagePicker::overrideCameraAvailability(true);
        QVERIFY(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera));
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_imagepicker.moc"
