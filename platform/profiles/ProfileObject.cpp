/*
 * Holds one profile object's text and file fields in two maps keyed by field name. A key lives in
 * only one map at a time, so setting a text drops a file of that key and the other way round.
 */
#include "platform/profiles/ProfileObject.h"

ProfileObject::ProfileObject(const QString &className, const QString &objectId)
    : m_className(className)
    , m_objectId(objectId)
{
}

void ProfileObject::setText(const QString &key, const QString &value)
{
    // Removing the file first keeps each key a text or a file, never both.
    m_files.remove(key);
    m_texts.insert(key, value);
}

std::optional<ProfileFile> ProfileObject::file(const QString &key) const
{
    // A copy of the stored field, or nullopt when the key holds no file.
    const auto it = m_files.constFind(key);
    if (it == m_files.constEnd())
        return std::nullopt;
    return *it;
}

void ProfileObject::setFile(const QString &key, const ProfileFile &file)
{
    // Removing any text of this key keeps each key in only one of the two maps.
    m_texts.remove(key);
    m_files.insert(key, file);
}
