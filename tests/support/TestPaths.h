#pragma once

#include <QByteArray>
#include <QString>

// Where the checkout's sample data and the built programs are, for the tests that use them.
// ctest hands them over in the test's environment (cmake/Velmora.cmake): compiled in, their
// absolute paths would keep a clone in another folder from sharing the compiled tests in the
// cache. Run without them, the test fails with a message naming what is missing.
class TestPaths {
public:
    // The sample server's folder of answers.
    static QString sampleRoot();
    // A file below sampleRoot(); empty when it cannot be read.
    static QByteArray sampleFile(const QString &relative);
    // The answer a selecting file below sampleRoot() gives when its key is `value`.
    static QByteArray sampleChoice(const QString &relative, const QString &value);
    // The app and the sample server, as built.
    static QString appBinary();
    static QString sampleServerBinary();
};
