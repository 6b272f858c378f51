/*
 * Turns a raw HTTP request into a RecordedRequest. decode() strips the path prefix and keeps the
 * query and body. It then splits the body by its media type into URL-encoded form fields or
 * multipart parts. Finally it takes "v" from the form or, failing that, from the query, parsing it
 * as JSON where possible. formValue() looks fields up in their order.
 */
#include "tests/support/RecordedRequest.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {
const QString kPrefix = QStringLiteral("/mirvo/");

// A header parameter such as `boundary=...` or `name="..."`, quoted or not.
QString headerParameter(const QString &header, const QString &name)
{
    // The name must follow the header's start or a ';', so "name" does not match inside
    // "filename". A quoted value lands in group 1 and a bare one in group 2.
    const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1=(?:\"([^\"]*)\"|([^;\\s]*))")
                                         .arg(QRegularExpression::escape(name)),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch())
        return {};
    // E.g. `form-data; name="a"; filename=b.png` gives "a" for name and "b.png" for filename.
    return match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2);
}

QList<RecordedRequest::Part> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<RecordedRequest::Part> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--" right after a delimiter marks the closing one and ends the parse.
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        // Skips the rest of the delimiter's line.
        pos = body.indexOf("\r\n", pos);
        if (pos < 0)
            break;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        // The data ends at the CRLF before the next delimiter; that CRLF belongs to the boundary,
        // not to the part.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        // A part with no blank line after its headers, or no delimiter after it, ends the parse
        // and keeps the parts found so far.
        if (headerEnd < 0 || next < 0 || headerEnd > next)
            break;
        RecordedRequest::Part part;
        // Split on '\n' alone; each line's trailing '\r' goes with trimmed().
        const QList<QByteArray> headers = body.mid(pos, headerEnd - pos).split('\n');
        for (const QByteArray &line : headers) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
            if (key == "content-disposition") {
                part.name = headerParameter(value, QStringLiteral("name"));
                part.fileName = headerParameter(value, QStringLiteral("filename"));
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        // An empty body shares its line break with the next delimiter.
        part.data = body.mid(headerEnd + 4, qMax<qsizetype>(0, next - headerEnd - 4));
        parts.append(part);
        // Steps past the CRLF so the next search starts at the delimiter.
        pos = next + 2;
    }
    return parts;
}

QVariant parseV(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that is not JSON stays a string, e.g. "abc", while "[1,2]" becomes a list.
    return error.error == QJsonParseError::NoError ? document.toVariant() : QVariant(text);
}
} // namespace

RecordedRequest RecordedRequest::decode(const QString &method, const QUrl &url, const QByteArray &contentType,
                                        const QByteArray &body)
{
    RecordedRequest request;
    request.method = method;
    const QString path = url.path();
    // E.g. "/mirvo/shop/index.ajax" gives "shop/index.ajax", and "/other" gives "other".
    request.path = path.startsWith(kPrefix) ? path.mid(kPrefix.size()) : path.mid(path.startsWith(u'/') ? 1 : 0);
    request.query = QUrlQuery(url);
    request.contentType = QString::fromLatin1(contentType);
    request.body = body;

    // The media type alone, lower-cased, chooses the decoding: "Multipart/Form-Data; boundary=x"
    // gives "multipart/form-data".
    const QString mimeType = request.contentType.section(u';', 0, 0).trimmed().toLower();
    if (mimeType == QLatin1String("application/x-www-form-urlencoded")) {
        // '+' stands for a space in a form body; a literal '+' arrives as "%2B".
        const QUrlQuery fields(QString::fromUtf8(body).replace(u'+', u' '));
        request.form = fields.queryItems(QUrl::FullyDecoded);
    } else if (mimeType == QLatin1String("multipart/form-data")) {
        const QString boundary = headerParameter(request.contentType, QStringLiteral("boundary"));
        // Without a boundary, parts stays empty.
        if (!boundary.isEmpty())
            request.parts = parseMultipart(body, boundary.toLatin1());
    }

    // The first form field named v wins; the query's v is read only when the form has none.
    for (const auto &[name, value] : std::as_const(request.form)) {
        if (name == QLatin1String("v")) {
            request.hasV = true;
            request.v = parseV(value);
            break;
        }
    }
    if (!request.hasV && request.query.hasQueryItem(QStringLiteral("v"))) {
        request.hasV = true;
        request.v = parseV(request.query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded));
    }
    return request;
}

QString RecordedRequest::formValue(const QString &name) const
{
    for (const auto &[key, value] : form) {
        // The first field with the name wins; an absent field gives an empty string, the same as a
        // present empty one.
        if (key == name)
            return value;
    }
    return {};
}
