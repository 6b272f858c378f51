/*
 * Tests ImagePicker against a temporary desktop. For each test, init makes a 375 x 667
 * environment, pushes a PickingScreen that records every delegate report, creates the pictures,
 * movies, desktop and download folders under the root, writes a user-dirs file naming them, and
 * points XDG_CONFIG_HOME at it. Tests present a picker from that screen and use grid() to wait for
 * the library page's model to finish loading. They tap tiles found by display name, then check
 * what the delegate received, in what order, and whether the picker was already dismissed by then.
 * Some tests call pickImages or pickFiles directly instead; cleanup restores the environment
 * variable and the camera override.
 */
#include "core/ImagePicker.h"
#include "core/MediaFolderModel.h"
#include "core/MediaLibraryPage.h"
#include "platform/camera/CameraDevices.h"
#include "platform/camera/FakeCameraSource.h"
#include "platform/media/MotionJpegAvi.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {
// The screen that opens the picker and hears what was picked.
class PickingScreen : public ViewController, public ImagePickerDelegate {
public:
    // One entry for each finish report, holding the items in the order the picker handed them.
    QList<QList<ImagePickerItem>> picks;
    int cancels = 0;
    // Whether the picker was already off screen when the report came.
    QList<bool> closedBeforeReport;

    void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) override
    {
        // True only when the picker has no presenting controller and its view is hidden, that is,
        // it was dismissed before the delegate heard.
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
    // The colour is chosen by x < width / 2. For width 30 columns 0 to 14 are red and 15 to 29
    // blue; for width 5, columns 0 and 1 are red and 2 to 4 blue.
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
    // The caller's XDG_CONFIG_HOME. qgetenv gives a null array when the variable is unset, which
    // cleanup uses to tell unset apart from set-but-empty.
    QByteArray m_configHome;

    ImagePicker *present(ImagePicker::Source source = ImagePicker::Source::PhotoLibrary)
    {
        // The screen becomes the delegate before presenting, so no report can be missed.
        auto *picker = new ImagePicker(source);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        return picker;
    }

    // The desktop's pictures and movies folders, under the test's root.
    QString userFolder(const QString &name) const { return QDir(env->root()).filePath(name); }

    // The grid of the library's page, once it has read its folder.
    static QListView *grid(ImagePicker *picker)
    {
        MediaLibraryPage *page = picker->libraryPage();
        // Null when there is no page, no grid, or loading has not finished within qWaitFor's
        // default timeout. Callers treat a null grid as failure.
        if (!page || !page->grid() || !QTest::qWaitFor([page] { return !page->model()->isLoading(); }))
            return nullptr;
        return page->grid();
    }

    // The row of the grid that shows `name`; -1 when none does.
    static int rowOf(QListView *grid, const QString &name)
    {
        // Searches from row 0 for one exact display-text match, so if several rows share a name
        // the first is returned.
        const QModelIndexList found = grid->model()->match(grid->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        return found.isEmpty() ? -1 : found.first().row();
    }

    // A tap on the tile showing `name`, as the member finds it in the grid.
    static bool tapTile(ImagePicker *picker, const QString &name)
    {
        QListView *view = grid(picker);
        // A missing grid gives -1, so tapTile returns false without tapping anything.
        const int row = view ? rowOf(view, name) : -1;
        return row >= 0 && UiProbe::tapRow(view, row);
    }

    static bool tapCancel(ImagePicker *picker)
    {
        ViewController *top = picker->topViewController();
        // Cancel is the left bar item of the picker's top controller; false if either is missing.
        return top && UiProbe::tapBarItem(top->navigationItem()->leftBarButtonItem());
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnvironment>(QSize(375, 667));
        screen = new PickingScreen;
        env->navigation()->pushViewController(screen, false);
        // The desktop's folders as the user's dirs file names them.
        QDir(env->root()).mkpath(QStringLiteral("config"));
        for (const QString &name : {QStringLiteral("图片"), QStringLiteral("视频"), QStringLiteral("桌面"), QStringLiteral("下载")})
            QDir(env->root()).mkpath(name);
        QFile dirs(QDir(env->root()).filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\nXDG_DESKTOP_DIR=\"%3\"\nXDG_DOWNLOAD_DIR=\"%4\"\n")
                       .arg(userFolder(QStringLiteral("图片")), userFolder(QStringLiteral("视频")), userFolder(QStringLiteral("桌面")),
                            userFolder(QStringLiteral("下载")))
                       .toUtf8());
        dirs.close();
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(env->root()).filePath(QStringLiteral("config")).toUtf8());
    }

    void cleanup()
    {
        // Clears any forced camera availability so it cannot carry over into the next test.
        ImagePicker::overrideCameraAvailability(std::nullopt);
        if (m_configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_configHome);
        env.reset();
    }

    // The library is a page inside the app's window, in Chinese, titled for what it chooses, on
    // the pictures (or movies) folder, with the desktop's usual places a tap away above the grid.
    void theChooserIsAPageOfTheWindowInChinese_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        QTest::newRow("photos") << int(ImagePicker::Images) << "照片" << "图片";
        QTest::newRow("movies") << int(ImagePicker::Movies) << "视频" << "视频";
        QTest::newRow("both") << int(ImagePicker::Images | ImagePicker::Movies) << "照片" << "图片";
    }
    void theChooserIsAPageOfTheWindowInChinese()
    {
        QFETCH(int, types);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        // a.png always goes into the pictures folder, while 2024 goes into the folder the row
        // expects the page to open on.
        QVERIFY(twoColours(30, 20).save(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("a.png"))));
        QVERIFY(QDir(userFolder(folder)).mkdir(QStringLiteral("2024")));
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setMediaTypes(ImagePicker::MediaTypes(types));
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QVERIFY(grid(picker));
        // Nothing of it is a window of its own: all of it lies in the app's window.
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Exactly one visible top-level widget: the app's window.
        QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget *widget) { return widget->isVisible(); }), 1);
        QCOMPARE(picker->view()->window(), &env->window());
        QVERIFY(env->window().rect().contains(QRect(picker->view()->mapTo(&env->window(), QPoint(0, 0)), picker->view()->size())));
        QCOMPARE(UiProbe::navigationTitle(), title);
        QCOMPARE(picker->libraryPage()->folder(), userFolder(folder));
        const QStringList places{folder, QStringLiteral("桌面"), QStringLiteral("下载"), QStringLiteral("主文件夹")};
        auto *placeBar = picker->view()->findChild<QWidget *>(QStringLiteral("placeBar"));
        // Each place name, the opened folder among them, appears on the place bar exactly once.
        for (const QString &place : places)
            QCOMPARE(UiProbe::widgetsShowing(placeBar, place).size(), 1);
        QCOMPARE(picker->view()->findChild<QLabel *>(QStringLiteral("folderLabel"))->text(), folder);
        QVERIFY(rowOf(grid(picker), QStringLiteral("2024")) >= 0);
        // The picture sits in the pictures folder, so it is listed only in the rows that open
        // there ("photos" and "both").
        QCOMPARE(rowOf(grid(picker), QStringLiteral("a.png")) >= 0, folder == QStringLiteral("图片"));
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("picker-library-") + QTest::currentDataTag());
    }

    // A file tapped in the grid, a camera's upper-case name among them, reaches the screen once
    // the picker has closed; files of other kinds are not shown.
    void aChosenFileReachesTheScreen()
    {
        const QString photo = QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("IMG_0001.JPG"));
        QVERIFY(twoColours(30, 20).save(photo, "JPG"));
        // An empty text file beside the photo; the grid must not list it.
        QFile(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QVERIFY(grid(picker));
        QCOMPARE(rowOf(grid(picker), QStringLiteral("notes.txt")), -1);
        QVERIFY(tapTile(picker, QStringLiteral("IMG_0001.JPG")));
        QTRY_COMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0].size(), 1);
        QCOMPARE(screen->picks[0][0].filePath, photo);
        QCOMPARE(screen->picks[0][0].originalImage.size(), QSize(30, 20));
        // The report came only after the picker had been dismissed.
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
        QCOMPARE(screen->cancels, 0);
    }

    // A file that cannot be read keeps the page open with a note; the bar's "取消" cancels the
    // pick.
    void cancelAndChooseAgain()
    {
        const QString broken = QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes that are not an image: tapping the tile gives a toast, and the page stays open on
        // its grid.
        file.write("not a picture");
        file.close();
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QVERIFY(tapTile(picker, QStringLiteral("broken.png")));
        QTRY_COMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
        QVERIFY(picker->presentingViewController());
        QVERIFY(grid(picker)->isVisible());

        QVERIFY(tapCancel(picker));
        QCOMPARE(screen->cancels, 1);
        QVERIFY(screen->picks.isEmpty());
        // A cancel is reported after dismissal too, like a pick.
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    // The page opens on the folder the member last chose from; the places and the way up are
    // a tap away.
    void opensWhereTheMemberLastChoseFrom()
    {
        const QString trip = QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("旅行"));
        QVERIFY(QDir().mkpath(trip));
        QVERIFY(twoColours(20, 20).save(QDir(trip).filePath(QStringLiteral("beach.png"))));
        QVERIFY(twoColours(20, 20).save(QDir(userFolder(QStringLiteral("桌面"))).filePath(QStringLiteral("desk.png"))));
        ImagePicker *picker = present();
        // Tapping a folder's tile enters it, and the label shows the path from the pictures
        // folder.
        QVERIFY(tapTile(picker, QStringLiteral("旅行")));
        QVERIFY(grid(picker));
        QCOMPARE(picker->libraryPage()->folder(), trip);
        QCOMPARE(picker->view()->findChild<QLabel *>(QStringLiteral("folderLabel"))->text(), QStringLiteral("图片 › 旅行"));
        QVERIFY(tapTile(picker, QStringLiteral("beach.png")));
        QTRY_COMPARE(screen->picks.size(), 1);

        // A second picker opens on the folder of the last pick, not on the pictures folder.
        picker = present();
        QVERIFY(grid(picker));
        QCOMPARE(picker->libraryPage()->folder(), trip);
        QVERIFY(rowOf(grid(picker), QStringLiteral("beach.png")) >= 0);
        QVERIFY(UiProbe::tapText(picker->view(), QStringLiteral("‹ 上一级")));
        QVERIFY(grid(picker));
        QCOMPARE(picker->libraryPage()->folder(), userFolder(QStringLiteral("图片")));
        QVERIFY(UiProbe::tapText(picker->view(), QStringLiteral("桌面")));
        QVERIFY(grid(picker));
        QCOMPARE(picker->libraryPage()->folder(), userFolder(QStringLiteral("桌面")));
        QVERIFY(rowOf(grid(picker), QStringLiteral("desk.png")) >= 0);
        // A folder gone since: the pictures folder.
        QVERIFY(QDir(trip).removeRecursively());
        QVERIFY(tapCancel(picker));
        picker = present();
        QVERIFY(grid(picker));
        QCOMPARE(picker->libraryPage()->folder(), userFolder(QStringLiteral("图片")));
    }

    // Where several may be picked, taps mark them in order (a second tap unmarks), one more
    // than allowed is refused, and "完成" hands them over in that order.
    void severalAreChosenInOrder()
    {
        for (const QString &name : {QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("3.png"), QStringLiteral("4.png")})
            QVERIFY(twoColours(8, 8).save(QDir(userFolder(QStringLiteral("图片"))).filePath(name)));
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setMaximumCount(3);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QPushButton *done = picker->libraryPage()->doneButton();
        // Shown but disabled while nothing is marked.
        QVERIFY(done && done->isVisible() && !done->isEnabled());
        // Maximum 3. Taps 3, 1, 4 mark them 1, 2, 3. Tapping 1 again unmarks it, leaving 3 and 4
        // as 1 and 2. Tapping 2 makes it 3. The last tap on 1 would be a fourth and is refused
        // with the toast, so 1 keeps order 0 and the hand-over is 3, 4, 2.
        for (const QString &name : {QStringLiteral("3.png"), QStringLiteral("1.png"), QStringLiteral("4.png"), QStringLiteral("1.png"),
                                    QStringLiteral("2.png"), QStringLiteral("1.png")})
            QVERIFY(tapTile(picker, name));
        QCOMPARE(UiProbe::toastText(), QStringLiteral("最多只能选择3个"));
        QListView *view = grid(picker);
        QCOMPARE(view->model()->index(rowOf(view, QStringLiteral("2.png")), 0).data(MediaFolderModel::ChosenOrderRole).toInt(), 3);
        QCOMPARE(view->model()->index(rowOf(view, QStringLiteral("1.png")), 0).data(MediaFolderModel::ChosenOrderRole).toInt(), 0);
        QCOMPARE(picker->view()->findChild<QLabel *>(QStringLiteral("chosenCount"))->text(), QStringLiteral("已选 3/3"));
        QVERIFY(screen->picks.isEmpty());
        QVERIFY(UiProbe::tap(done));
        QTRY_COMPARE(screen->picks.size(), 1);
        QStringList picked;
        for (const ImagePickerItem &item : screen->picks[0])
            picked.append(QFileInfo(item.filePath).fileName());
        QCOMPARE(picked, (QStringList{QStringLiteral("3.png"), QStringLiteral("4.png"), QStringLiteral("2.png")}));
    }

    // Where several may be picked, a tile that says "无法读取" takes no mark and no place: a
    // tap says why. A file that turns unreadable after it was marked is not dropped without a
    // word at "完成": the member is told, it loses its mark and the rest wait.
    void anUnreadableTileTakesNoMark()
    {
        const QDir pictures(userFolder(QStringLiteral("图片")));
        for (const QString &name : {QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("3.png")})
            QVERIFY(twoColours(8, 8).save(pictures.filePath(name)));
        QFile broken(pictures.filePath(QStringLiteral("broken.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setMaximumCount(3);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QListView *view = grid(picker);
        QVERIFY(view);
        const QModelIndex brokenTile = view->model()->index(rowOf(view, QStringLiteral("broken.png")), 0);
        // The unreadable flag arrives after the grid has loaded, hence the retry.
        QTRY_VERIFY(brokenTile.data(MediaFolderModel::IsUnreadableRole).toBool());
        const auto count = [picker] { return picker->view()->findChild<QLabel *>(QStringLiteral("chosenCount"))->text(); };

        QVERIFY(tapTile(picker, QStringLiteral("broken.png")));
        QCOMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
        QCOMPARE(brokenTile.data(MediaFolderModel::ChosenOrderRole).toInt(), 0);
        QCOMPARE(count(), QStringLiteral("已选 0/3"));
        QVERIFY(!picker->libraryPage()->doneButton()->isEnabled());
        for (const QString &name : {QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("3.png")})
            QVERIFY(tapTile(picker, name));
        QCOMPARE(count(), QStringLiteral("已选 3/3"));
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("picker-unreadable-tile"));

        // Spoilt after its thumbnail was made.
        QFile spoilt(pictures.filePath(QStringLiteral("2.png")));
        QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write("not a picture any more");
        spoilt.close();
        QVERIFY(UiProbe::tap(picker->libraryPage()->doneButton()));
        QTRY_COMPARE(count(), QStringLiteral("已选 2/3"));
        QCOMPARE(UiProbe::toastText(), QStringLiteral("无法读取所选文件"));
        QVERIFY(screen->picks.isEmpty());
        QVERIFY(view->model()->index(rowOf(view, QStringLiteral("2.png")), 0).data(MediaFolderModel::IsUnreadableRole).toBool());
        QVERIFY(UiProbe::tap(picker->libraryPage()->doneButton()));
        QTRY_COMPARE(screen->picks.size(), 1);
        QStringList picked;
        for (const ImagePickerItem &item : screen->picks[0])
            picked.append(QFileInfo(item.filePath).fileName());
        QCOMPARE(picked, (QStringList{QStringLiteral("1.png"), QStringLiteral("3.png")}));
    }

    // The grid's thumbnails are made off the UI thread, a movie's from its first frame; the
    // model is sound throughout, and a page closed while they are made hears nothing after.
    void thumbnailsComeOffTheUiThread()
    {
        QVERIFY(twoColours(300, 200).save(QDir(userFolder(QStringLiteral("视频"))).filePath(QStringLiteral("still.png"))));
        QImage green(64, 48, QImage::Format_RGB32);
        green.fill(qRgb(0, 200, 0));
        QFile movie(QDir(userFolder(QStringLiteral("视频"))).filePath(QStringLiteral("clip.avi")));
        QVERIFY(movie.open(QIODevice::WriteOnly));
        // Three all-green frames, so the thumbnail's colour shows it came from the movie's first
        // frame.
        movie.write(MotionJpegAvi::encode({green, green, green}, 10));
        movie.close();
        auto *picker = new ImagePicker(ImagePicker::Source::SavedPhotosAlbum);
        picker->setMediaTypes(ImagePicker::Movies);
        picker->setDelegate(screen);
        // Asking for the view here makes libraryPage() and its model available, so the tester is
        // attached before presenting fills any rows.
        picker->view();
        MediaFolderModel *model = picker->libraryPage()->model();
        // Parented to the model and reporting through QtTest, it fails the test on any
        // inconsistent model change for as long as the model lives.
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        screen->presentViewController(picker, true);
        QListView *view = grid(picker);
        QVERIFY(view);
        // Movies only: the picture beside it is not offered.
        QCOMPARE(view->model()->rowCount(), 1);
        const QModelIndex clip = view->model()->index(rowOf(view, QStringLiteral("clip.avi")), 0);
        QVERIFY(clip.data(MediaFolderModel::IsMovieRole).toBool());
        QTRY_VERIFY(!clip.data(Qt::DecorationRole).value<QImage>().isNull());
        const QImage thumbnail = clip.data(Qt::DecorationRole).value<QImage>();
        // Sampled at the centre: for a green frame, green is high and red low; the colour name is
        // printed if not.
        const QColor middle = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        QVERIFY2(middle.green() > 150 && middle.red() < 60, qPrintable(middle.name()));
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("picker-movies"));

        // Closed with thumbnails still to make.
        for (int i = 0; i < 40; ++i)
            QVERIFY(twoColours(900, 600).save(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("p%1.png").arg(i))));
        QVERIFY(tapCancel(picker));
        picker = present();
        QVERIFY(grid(picker));
        QVERIFY(tapCancel(picker));
        // Deferred deletes are flushed and work is given 300 ms to finish. Exactly two cancels and
        // no picks mean the closed pages reported nothing further.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(300);
        QCOMPARE(screen->cancels, 2);
    }

    void pickedPhotosReachTheScreenAfterThePickerClosed()
    {
        ImagePicker *picker = present();
        picker->setMaximumCount(3);
        QVERIFY(picker->view()->isVisible());
        QVERIFY(picker->presentingViewController());
        QVERIFY(picker->view()->isVisible());

        // pickImages reports at once: the checks follow with no wait.
        picker->pickImages({twoColours(40, 20), twoColours(10, 10)});
        QCOMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0].size(), 2);
        QCOMPARE(screen->picks[0][0].originalImage.size(), QSize(40, 20));
        // Without editing, editedImage is null and image() gives the original's size.
        QVERIFY(screen->picks[0][0].editedImage.isNull());
        QCOMPARE(screen->picks[0][0].image().size(), QSize(40, 20));
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    void moreThanTheMaximumIsRefused()
    {
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        // Three images against a maximum of 2: nothing is handed over, a toast names the limit,
        // and the picker stays presented.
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
        // A 60 x 20 picture: red for x below 30, blue from 30. The crop is clamped inside the
        // picture and kept square: (90, 5) moves back to (40, 0), and 100 x 80 from (-5, -5)
        // shrinks to 20 x 20 at (0, 0). Pixel (10, 10) of the crop is x 10 (red) or x 50 (blue).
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
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setAllowsEditing(true);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QVERIFY(tapTile(picker, QStringLiteral("wide.png")));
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

    // "重选" goes back to the grid, whose "取消" cancels the pick.
    void cancelAndRetakeWhileCropping()
    {
        QVERIFY(twoColours(30, 30).save(QDir(userFolder(QStringLiteral("图片"))).filePath(QStringLiteral("a.png"))));
        auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
        picker->setAllowsEditing(true);
        picker->setDelegate(screen);
        screen->presentViewController(picker, true);
        QVERIFY(tapTile(picker, QStringLiteral("a.png")));
        QTRY_VERIFY(picker->isCropping());
        // While cropping, the grid is hidden.
        QVERIFY(!grid(picker)->isVisible());
        VELMORA_VERIFY_SCREEN(&env->window(), QStringLiteral("picker-crop"));
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("重选")));
        QVERIFY(!picker->isCropping());
        QVERIFY(grid(picker)->isVisible());
        QVERIFY(tapCancel(picker));
        QCOMPARE(screen->cancels, 1);
        QVERIFY(screen->picks.isEmpty());
        QCOMPARE(screen->closedBeforeReport, QList<bool>{true});
    }

    void filesAreReadOffTheUiThread()
    {
        const QString good = QDir(env->root()).filePath(QStringLiteral("a.png"));
        // 3000 x 1000 is scaled so its long side is kMaximumSide, keeping 3:1, hence the height of
        // kMaximumSide / 3.
        QVERIFY(twoColours(3000, 1000).save(good));
        const QString movie = QDir(env->root()).filePath(QStringLiteral("b.mp4"));
        // An empty file with an .mp4 name is still reported as a movie, with a null image.
        QFile(movie).open(QIODevice::WriteOnly);
        ImagePicker *picker = present();
        picker->setMaximumCount(2);
        picker->setMediaTypes(ImagePicker::Images | ImagePicker::Movies);
        picker->pickFiles({good, movie});
        // Files are read off the UI thread, so nothing has been reported straight after the call.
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
        // One file unreadable and one absent: the whole pick is refused with the toast, and the
        // picker stays open.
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
        // A QPointer, since the picker may be deleted once dismissed.
        QPointer<ImagePicker> picker = new ImagePicker;
        picker->setDelegate(other);
        screen->presentViewController(picker, false);
        picker->pickFiles({good});
        // The delegate is deleted while the file read may still be pending. pickImages then
        // follows on a delegate that is gone, and the wait lets the pending read finish.
        delete other;
        picker->pickImages({twoColours(5, 5)});
        QVERIFY(!picker || !picker->presentingViewController());
        QTest::qWait(50);
    }

    void aStillFromTheCamera()
    {
        QPointer<FakeCameraSource> camera;
        // Installed before presenting, so the picker's camera is this fake source. The QPointer
        // notices if the picker deletes it.
        CameraDevices::shared()->setFactory([&camera](QObject *parent) {
            camera = new FakeCameraSource(parent);
            return camera.data();
        });
        ImagePicker *picker = present(ImagePicker::Source::Camera);
        picker->setAllowsEditing(true);
        QVERIFY(camera);
        QVERIFY(camera->isRunning());
        camera->pushFrame(twoColours(40, 40));
        // The frame must have arrived before "拍照" is tapped, or there would be no still to crop.
        QTRY_VERIFY(!camera->lastFrame().isNull());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("拍照")));
        QVERIFY(picker->isCropping());
        QVERIFY(UiProbe::tapButtonIn(picker->view(), QStringLiteral("选取")));
        QCOMPARE(screen->picks.size(), 1);
        QCOMPARE(screen->picks[0][0].image().size(), QSize(40, 40));
        // A still from the camera has no file path.
        QVERIFY(screen->picks[0][0].filePath.isEmpty());
        // The camera goes off with the picker.
        QVERIFY(!camera || !camera->isRunning());
        // Restores the default factory so later tests get the usual camera.
        CameraDevices::shared()->setFactory({});
    }

    void cameraOnlyWhereThereIsOne()
    {
        QVERIFY(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::PhotoLibrary));
        // The override decides camera availability here; cleanup resets it to nullopt.
        ImagePicker::overrideCameraAvailability(false);
        QVERIFY(!ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera));
        ImagePicker::overrideCameraAvailability(true);
        QVERIFY(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::Camera));
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_imagepicker.moc"
