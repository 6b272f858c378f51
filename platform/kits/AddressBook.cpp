/*
 * Reads the address book from a source installed by a test, or from the vCard file named by the
 * AddressBookFile build setting, checked anew on each reading. Parsing unfolds the lines and
 * splits each at its first colon. It copies the known properties into the card opened by BEGIN and
 * keeps that card at END only if one of them was used.
 */
#include "platform/kits/AddressBook.h"

#include "platform/foundation/BuildSettings.h"
#include "platform/foundation/SharedInstance.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {
// Limit on decoded photo bytes, checked against the base64 text before any decoding.
constexpr qsizetype kMaximumPhotoBytes = 2 * 1024 * 1024;

// Unfolds continuation lines (a line starting with a space or tab continues the last one).
QStringList unfoldedLines(const QByteArray &text)
{
    QStringList lines;
    for (const QString &raw : QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        // Only one leading space or tab is dropped: "NOTE:ab" followed by " cd" gives "NOTE:abcd".
        if (!raw.isEmpty() && (raw.at(0) == u' ' || raw.at(0) == u'\t') && !lines.isEmpty())
            lines.last() += raw.mid(1);
        else
            lines.append(raw);
    }
    return lines;
}

QString unescaped(QString value)
{
    value.replace(QStringLiteral("\\n"), QStringLiteral("\n"), Qt::CaseInsensitive);
    value.replace(QStringLiteral("\\,"), QStringLiteral(","));
    value.replace(QStringLiteral("\\;"), QStringLiteral(";"));
    value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return value;
}

QImage photoFrom(const QString &params, const QString &value)
{
    QString data = value;
    if (data.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = data.indexOf(u',');
        data = comma < 0 ? QString() : data.mid(comma + 1);
    } else if (!params.contains(QLatin1String("b"), Qt::CaseInsensitive)
               && !params.contains(QLatin1String("BASE64"), Qt::CaseInsensitive)) {
        return {};  // a URL: nothing is fetched
    }
    // Four base64 characters carry three bytes: 2097152 * 4 / 3 + 4 is 2796206 characters, just
    // above the 2796204 that 2 MiB encodes to.
    if (data.size() > kMaximumPhotoBytes * 4 / 3 + 4)
        return {};
    return QImage::fromData(QByteArray::fromBase64(data.toLatin1()));
}
} // namespace

AddressBook::AddressBook() = default;

AddressBook *AddressBook::shared()
{
    return SharedInstance<AddressBook>::holder().get();
}

AddressBookReading AddressBook::readAll() const
{
    // Copied under the lock and called outside it, so a slow source does not block setSource. An
    // empty function means the file is read.
    Source source;
    {
        QMutexLocker locker(&m_mutex);
        source = m_source;
    }
    return source ? source() : readSettingFile();
}

void AddressBook::setSource(Source source)
{
    QMutexLocker locker(&m_mutex);
    m_source = std::move(source);
}

AddressBookReading AddressBook::readSettingFile()
{
    AddressBookReading reading;
    const QString path = BuildSettings::value(QStringLiteral("AddressBookFile"));
    // No setting or no file gives no book, with hasBook and accessGranted both false. Once the
    // file exists both are true, even when reading it then fails.
    if (path.isEmpty() || !QFile::exists(path))
        return reading;
    reading.hasBook = true;
    reading.accessGranted = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error = file.errorString();
        return reading;
    }
    if (file.size() > kMaximumFileSize) {
        reading.error = QStringLiteral("address book file too large");
        return reading;
    }
    reading.persons = parseVCards(file.readAll());
    return reading;
}

QList<AddressBookPerson> AddressBook::parseVCards(const QByteArray &text)
{
    QList<AddressBookPerson> persons;
    std::optional<AddressBookPerson> card;
    bool used = false;
    for (const QString &line : unfoldedLines(text)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString head = line.left(colon);
        const QString value = line.mid(colon + 1);
        const QStringList params = head.split(u';');
        // Grouped properties ("item1.TEL") keep their name after the dot.
        const QString name = params.first().section(u'.', -1).toUpper();
        if (name == QLatin1String("BEGIN") && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // A BEGIN inside an open card drops that card.
            card = AddressBookPerson{};
            used = false;
            continue;
        }
        if (!card)
            continue;
        if (name == QLatin1String("END")) {
            // Ids count the kept cards, so they run 1, 2, 3 without gaps. A card that is never
            // ended is never kept.
            if (used) {
                card->recordId = persons.size() + 1;
                persons.append(*card);
            }
            card.reset();
            continue;
        }
        if (name == QLatin1String("FN")) {
            card->compositeName = unescaped(value).trimmed();
        } else if (name == QLatin1String("N")) {
            // "Doe;John;;;" gives lastName Doe and firstName John; missing parts are empty.
            const QStringList parts = value.split(u';');
            card->lastName = unescaped(parts.value(0)).trimmed();
            card->firstName = unescaped(parts.value(1)).trimmed();
        } else if (name == QLatin1String("TEL")) {
            const QString number = value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive) ? value.mid(4) : value;
            if (!number.trimmed().isEmpty())
                card->phoneNumbers.append(number.trimmed());
        } else if (name == QLatin1String("EMAIL")) {
            if (!value.trimmed().isEmpty())
                card->emails.append(value.trimmed());
        } else if (name == QLatin1String("PHOTO")) {
            card->photo = photoFrom(params.mid(1).join(u';'), value.trimmed());
        } else {
            // Other properties, VERSION included, do not make a card usable.
            continue;
        }
        used = true;
    }
    return persons;
}
