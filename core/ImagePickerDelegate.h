#pragma once

#include <QImage>
#include <QList>
#include <QString>

class ImagePicker;

// One item the member picked.
struct ImagePickerItem {
    enum class Kind { Photo, Movie };
    Kind kind = Kind::Photo;
    // The picture as taken or read (upright; at most ImagePicker::kMaximumSide on its long
    // side); null for a movie.
    QImage originalImage;
    // The member's square crop when the picker allows editing; null otherwise.
    QImage editedImage;
    // The picked file; empty for a camera picture.
    QString filePath;

    // The edited picture when there is one, else the original.
    QImage image() const { return editedImage.isNull() ? originalImage : editedImage; }
};

// Who hears what the member picked. The picker has closed itself before either call.
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    // At least one item, at most the picker's maximum count.
    virtual void imagePickerDidFinishPicking(ImagePicker *picker, const QList<ImagePickerItem> &items) = 0;
    virtual void imagePickerDidCancel(ImagePicker *picker) { Q_UNUSED(picker) }
};
