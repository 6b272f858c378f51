#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// A file field of a profile object.
struct ProfileFile {
    // The name it was given ("image.png"); never used as a path.
    QString name;
    // The content to store with the next save; empty when read back.
    QByteArray data;
    // Where the stored content is read from ("file:" URL); empty until saved.
    QString url;
};

// One object of the profile store: a class name, text fields and file fields.
// A value: changes reach the store only through ProfileStore::saveInBackground.
class ProfileObject {
public:
    ProfileObject() = default;
    // A new object of `className`, or, with an id, a reference to a stored object (no fetch):
    // saving it writes only the fields set on it.
    explicit ProfileObject(const QString &className, const QString &objectId = {});

    bool isNull() const { return m_className.isEmpty(); }
    QString className() const { return m_className; }
    // Empty until the object was saved.
    QString objectId() const { return m_objectId; }
    // The member who saved it first: the only one who may save it again.
    QString owner() const { return m_owner; }

    // A null QString when the field is not set.
    QString text(const QString &key) const { return m_texts.value(key); }
    void setText(const QString &key, const QString &value);
    std::optional<ProfileFile> file(const QString &key) const;
    void setFile(const QString &key, const ProfileFile &file);

    const QMap<QString, QString> &texts() const { return m_texts; }
    const QMap<QString, ProfileFile> &files() const { return m_files; }

private:
    friend class ProfileStore;

    QString m_className;
    QString m_objectId;
    QString m_owner;
    QMap<QString, QString> m_texts;
    QMap<QString, ProfileFile> m_files;
};
