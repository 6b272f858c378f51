/*
 * Keeps the latest message state and reads the thumbnail from disk lazily, caching the decoded
 * picture until forgetPictures clears it.
 */
#include "chat/MessageModel.h"

#include <QImageReader>

void MessageModel::setMessage(const Message &message)
{
    m_message = message;
    if (!message.bodies.isEmpty())
        messageBody = message.bodies.first();
}

QImage MessageModel::thumbnailImage() const
{
    if (m_thumbnailFile.isEmpty())
        return {};
    // A failed read caches a null image too, so the file is not read again before forgetPictures.
    if (!m_thumbnail) {
        QImageReader reader(m_thumbnailFile);
        reader.setAutoTransform(true);
        m_thumbnail = reader.read();
    }
    return *m_thumbnail;
}

QImage MessageModel::image() const
{
    return m_hasImage ? thumbnailImage() : QImage();
}

void MessageModel::forgetPictures()
{
    m_thumbnail.reset();
}
