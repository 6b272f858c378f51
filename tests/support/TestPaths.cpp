/*
 * Reads the locations ctest passes in the environment, and sample data below the sample root; a
 * missing variable records a test failure and still returns an empty value.
 */
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
QString fromEnvironment(const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) {
        const QByteArray message = QByteArray(variable) + " is not set: run the test through ctest, which sets it";
        // qFail records the failure without leaving, so callers go on with an empty path.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
    return value;
}
} // namespace

QString TestPaths::sampleRoot()
{
    return fromEnvironment("VELMORA_TEST_SAMPLE_ROOT");
}

QByteArray TestPaths::sampleFile(const QString &relative)
{
    QFile file(sampleRoot() + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestPaths::sampleChoice(const QString &relative, const QString &value)
{
    // A missing file, a missing "answers" object or a missing value all give "{}", the compact
    // text of an empty object.
    const QJsonObject answers = QJsonDocument::fromJson(sampleFile(relative)).object().value(QStringLiteral("answers")).toObject();
    return QJsonDocument(answers.value(value).toObject()).toJson(QJsonDocument::Compact);
}

QString TestPaths::appBinary()
{
    return fromEnvironment("VELMORA_TEST_APP");
}

QString TestPaths::sampleServerBinary()
{
    return fromEnvironment("VELMORA_TEST_SAMPLE_SERVER");
}
