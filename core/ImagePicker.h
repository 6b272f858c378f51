#pragma once

#include "core/ImagePickerDelegate.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>
#include <QRect>
#include <QStringList>

#include <concepts>
#include <optional>

class MediaLibraryPage;

// The device's picker of photos (and movies), a page stack of the app's own presented over the
// window: from the library, the pictures (or movies) of the desktop's folders as a grid of
// thumbnails (MediaLibraryPage), or from the camera layer a still (or, where movies are asked
// for, a movie) when the machine has a camera. Its bar's "取消" cancels the pick. It closes
// itself, then tells its delegate. With editing allowed the member crops a single photo to a
// square first.
//     auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
//     picker->setAllowsEditing(true);
//     picker->setDelegate(this);
//     presentViewController(picker, true);
// Reading and decoding files runs off the UI thread.
class ImagePicker : public NavigationController {
    Q_OBJECT
public:
    enum class Source { PhotoLibrary, SavedPhotosAlbum, Camera };
    enum MediaType { Images = 1, Movies = 2 };
    Q_DECLARE_FLAGS(MediaTypes, MediaType)

    // Pictures are read no larger than this on their long side.
    static constexpr int kMaximumSide = 2048;

    explicit ImagePicker(Source source = Source::PhotoLibrary, QObject *parent = nullptr);

    // Whether `source` can be used here: the camera only when the system lists one.
    static bool isSourceTypeAvailable(Source source);
    // Tests and machines without a camera layer: forces the camera's availability (nullopt
    // asks the system again).
    static void overrideCameraAvailability(std::optional<bool> available);
    // Where movies from the camera are recorded; the picker's delegate owns what it is handed.
    static QString capturesFolder();

    template <typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, ImagePickerDelegate>
    void setDelegate(T *delegate)
    {
        m_delegateLifetime = delegate;
        m_delegate = delegate;
    }

    Source source() const { return m_source; }
    // Set before the picker is shown, as the rest below.
    void setMediaTypes(MediaTypes types) { m_mediaTypes = types; }
    MediaTypes mediaTypes() const { return m_mediaTypes; }
    // How many items one pick may hold (1: a single photo); more are refused with a note.
    void setMaximumCount(int count) { m_maximumCount = qMax(1, count); }
    int maximumCount() const { return m_maximumCount; }
    // A single photo is cropped to a square by the member before it is reported.
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    bool allowsEditing() const { return m_allowsEditing; }

    // The library's page (nullptr for the camera's), once the picker has been shown.
    MediaLibraryPage *libraryPage() const;

    // What the member does, also for tests: choose files (read off the UI thread), hand over
    // pictures as the camera would, confirm the crop, cancel.
    void pickFiles(const QStringList &paths);
    void pickImages(const QList<QImage> &images);
    // The crop step: the square in the picture's pixels, kept inside it.
    bool isCropping() const;
    QRect cropRect() const;
    void setCropRect(const QRect &rect);
    void confirmCrop();
    void cancel();

protected:
    void loadView() override;

private:
    ViewController *makeSourcePage();
    // The screen's bar: its title and the "取消" that cancels the pick.
    void setUpPage(ViewController *page, const QString &title);
    void received(const QList<ImagePickerItem> &items);
    void finish(const QList<ImagePickerItem> &items);
    bool tooMany(int count);

    Source m_source;
    MediaTypes m_mediaTypes = Images;
    int m_maximumCount = 1;
    bool m_allowsEditing = false;
    bool m_busy = false;
    QPointer<QObject> m_delegateLifetime;
    ImagePickerDelegate *m_delegate = nullptr;

    QPointer<MediaLibraryPage> m_library;
    QPointer<ViewController> m_cropPage;
    ImagePickerItem m_cropping;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ImagePicker::MediaTypes)
