#pragma once

#include "core/ImagePickerDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QRect>
#include <QStringList>

#include <concepts>
#include <optional>

class FileChooser;
class QStackedWidget;
class QWidget;

// The device's picker of photos (and movies): files from the desktop's pictures (or movies)
// folder through the desktop's file chooser, a window of its own that opens as the picker
// appears (cancelling it cancels the pick), or a still (or, where movies are asked for, a
// movie) from the camera layer when the machine has a camera. Presented modally; it closes
// itself, then tells its delegate. With editing allowed the member crops a single photo to a
// square first.
//     auto *picker = new ImagePicker(ImagePicker::Source::PhotoLibrary);
//     picker->setAllowsEditing(true);
//     picker->setDelegate(this);
//     presentViewController(picker, true);
// Reading and decoding files runs off the UI thread.
class ImagePicker : public ViewController {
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
    void setMediaTypes(MediaTypes types) { m_mediaTypes = types; }
    MediaTypes mediaTypes() const { return m_mediaTypes; }
    // How many items one pick may hold (1: a single photo); more are refused with a note.
    void setMaximumCount(int count) { m_maximumCount = qMax(1, count); }
    int maximumCount() const { return m_maximumCount; }
    // A single photo is cropped to a square by the member before it is reported.
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    bool allowsEditing() const { return m_allowsEditing; }

    // The file chooser of a library picker (nullptr for the camera's), open or not.
    FileChooser *fileChooser() const { return m_chooser; }
    void openFileChooser();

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
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void buildLibraryPage(QWidget *page);
    void buildCameraPage(QWidget *page);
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

    QStackedWidget *m_pages = nullptr;
    FileChooser *m_chooser = nullptr;
    QWidget *m_chooserHint = nullptr;
    bool m_chooserOffered = false;
    QWidget *m_cropper = nullptr;
    QWidget *m_camera = nullptr;
    ImagePickerItem m_cropping;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ImagePicker::MediaTypes)
