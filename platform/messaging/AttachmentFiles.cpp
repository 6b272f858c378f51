/*
 * Prepares a message's attachment for sending. It copies or re-encodes the picked file under a new
 * UUID name in the given folder, makes a JPEG thumbnail for pictures and videos, and writes the
 * new path, length, sizes and states back into the MessageBody. The extension comes from the
 * body's kind, and from the display name only when that is a short alphanumeric suffix, so nothing
 * else of the display name reaches the path.
 */
#include "platform/messaging/AttachmentFiles.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace {
// Only a plain extension of the display name survives; else `fallback`.
QString plainSuffix(const MessageBody &body, const QString &fallback = {})
{
    // 1 to 8 letters or digits. For example, "photo.PNG" gives ".PNG", "a.tar.gz" gives ".gz", and
    // "x.my-ext" takes the fallback.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString extension = QFileInfo(body.displayName).suffix();
    return plain.match(extension).hasMatch() ? QLatin1Char('.') + extension : fallback;
}

QString suffix(const MessageBody &body, bool thumbnail)
{
    if (thumbnail)
        return QStringLiteral(".jpg");
    // A picture or voice note another client shared keeps its kind of file (".png", ".ogg").
    switch (body.kind) {
    case BodyKind::Image:
        return plainSuffix(body, QStringLiteral(".jpg"));
    case BodyKind::Voice:
        return plainSuffix(body, QStringLiteral(".amr"));
    case BodyKind::Video:
        return QStringLiteral(".mp4");
    default:
        return plainSuffix(body);
    }
}

QImage thumbnailOf(const QImage &image)
{
    const int edge = AttachmentFiles::ThumbnailEdge;
    if (image.width() <= edge && image.height() <= edge)
        return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage placeholderPicture()
{
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(0x45, 0x45, 0x45));
    return picture;
}

bool saveThumbnail(MessageBody &body, const QImage &image, const QString &folder)
{
    const QImage thumbnail = thumbnailOf(image);
    const QString path = AttachmentFiles::newPath(folder, body, true);
    // JPEG at quality 80. The body is changed only after the file has been written.
    if (!thumbnail.save(path, "JPEG", 80))
        return false;
    body.thumbnailLocalPath = path;
    body.thumbnailSize = thumbnail.size();
    body.thumbnailState = DownloadState::Succeeded;
    return true;
}
} // namespace

QString AttachmentFiles::newPath(const QString &folder, const MessageBody &body, bool thumbnail)
{
    // Id128 gives 32 hex digits with no braces or dashes, so the file names stay plain.
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) +
           (thumbnail ? QStringLiteral("_thumb") : QString()) + suffix(body, thumbnail);
}

bool AttachmentFiles::write(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write makes QSaveFile's commit fail and discard its temporary file, so the target
    // is either fully written or left untouched.
    file.write(data);
    return file.commit();
}

bool AttachmentFiles::isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Only the file's own directory counts: a file in a subfolder of `folder` is not inside it.
    return QFileInfo(path).absoluteDir() == QDir(folder);
}

bool AttachmentFiles::makeThumbnail(MessageBody &body, const QString &folder)
{
    QImageReader reader(body.localPath);
    reader.setAutoTransform(true);
    // The size is read before any scaling, so body.size keeps the full dimensions while the
    // thumbnail decodes at most ThumbnailEdge on a side.
    const QSize size = reader.size();
    if (size.width() > ThumbnailEdge || size.height() > ThumbnailEdge)
        reader.setScaledSize(size.scaled(ThumbnailEdge, ThumbnailEdge, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    if (picture.isNull() || !saveThumbnail(body, picture, folder))
        return false;
    // Turned as the thumbnail was.
    body.size = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
    return true;
}

MessagingStatus AttachmentFiles::prepareOutgoing(MessageBody &body, const QString &folder)
{
    // A body without an attachment needs nothing and succeeds.
    if (!body.hasAttachment())
        return {};
    const auto unavailable = [&body] {
        return messagingFailure(
            MessagingErrorCode::FileUnavailable,
            QStringLiteral("attachment file unavailable: %1").arg(QFileInfo(body.localPath).fileName()));
    };
    if (!QFileInfo(body.localPath).isFile())
        return unavailable();
    QDir().mkpath(folder);
    const QString path = newPath(folder, body, false);

    if (body.kind == BodyKind::Image) {
        QImageReader reader(body.localPath);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            return unavailable();
        // compressionQuality is a fraction scaled to JPEG's 0–100 range: 0.6 gives 60, and values
        // outside the range are clamped.
        const int quality = qBound(0, int(body.compressionQuality * 100), 100);
        if (!image.save(path, "JPEG", quality) || !saveThumbnail(body, image, folder))
            return unavailable();
        // The upright size of the decoded picture.
        body.size = image.size();
    } else {
        // Other kinds are copied byte for byte, and the original file stays where it was.
        if (!QFile::copy(body.localPath, path))
            return unavailable();
        if (body.kind == BodyKind::Video) {
            // Without a first-frame grab the thumbnail is the given picture or a plain one.
            QImage picture;
            if (!body.thumbnailLocalPath.isEmpty())
                picture.load(body.thumbnailLocalPath);
            if (picture.isNull())
                picture = placeholderPicture();
            if (!saveThumbnail(body, picture, folder))
                return unavailable();
            // A size the caller set is kept; only a missing one takes the thumbnail picture's
            // size.
            if (!body.size.isValid())
                body.size = picture.size();
        }
    }
    // From here on, the body points at the copy in `folder`.
    body.localPath = path;
    body.fileLength = QFileInfo(path).size();
    body.state = DownloadState::Succeeded;
    return {};
}
