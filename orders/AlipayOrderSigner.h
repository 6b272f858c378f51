#pragma once

#include <QString>

// Signs Alipay order strings with the merchant's RSA private key: SHA-1 digest, PKCS #1 v1.5,
// Base64, then percent-escaped for the payment string. The key is read from memory only; it
// never goes to a file or to the log.
class AlipayOrderSigner {
public:
    // `privateKey`: the Base64 body of a PKCS #8 key without its marker lines (line breaks
    // ignored), or a whole PEM text.
    explicit AlipayOrderSigner(const QString &privateKey);

    // The escaped signature of the text's UTF-8 bytes; null when the key cannot be read, is
    // not a sound RSA key, or signing failed.
    QString signString(const QString &text) const;

private:
    QString m_privateKey;
};
