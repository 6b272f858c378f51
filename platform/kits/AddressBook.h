#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// One person of the phone's address book.
struct AddressBookPerson {
    qint64 recordId = 0;
    QString firstName;
    QString lastName;
    // The name the book composes for display; empty when it has none.
    QString compositeName;
    // In the book's order and form (spaces and dashes as stored).
    QStringList phoneNumbers;
    QStringList emails;
    QImage photo;
};

// What one reading of the book gives.
struct AddressBookReading {
    // False when the device has no address book at all.
    bool hasBook = false;
    // False when the member refused access: no persons then.
    bool accessGranted = false;
    QList<AddressBookPerson> persons;
    // Set when the book could not be read.
    QString error;
};

// The phone's address book. A desktop has none: it reads a vCard file named by the setting
// "AddressBookFile" instead, on every reading, and without that setting (or file) it has no
// book. Readings may run on a worker thread. Tests install a source of their own.
class AddressBook : public QObject {
    Q_OBJECT
public:
    using Source = std::function<AddressBookReading()>;

    static constexpr qint64 kMaximumFileSize = 16 * 1024 * 1024;

    AddressBook();

    static AddressBook *shared();

    // Asks for access (answered at once here) and reads every person.
    AddressBookReading readAll() const;
    // An empty source goes back to the vCard file.
    void setSource(Source source);

    // The persons of vCard text (versions 2.1 to 4.0), record ids counting from 1; cards
    // without any usable line are skipped.
    static QList<AddressBookPerson> parseVCards(const QByteArray &text);

private:
    static AddressBookReading readSettingFile();

    mutable QMutex m_mutex;
    Source m_source;
};
