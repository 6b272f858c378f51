/*
 * Points the four XDG directory variables at subfolders of a temporary directory for the object's
 * lifetime, and on destruction puts back each one's previous value, or its absence.
 */
#include "tests/support/FakeDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

FakeDesktop::FakeDesktop()
{
    // Saved in kVariables order, and the destructor restores by the same index; a variable that
    // was unset is unset again rather than set to empty.
    for (const char *name : kVariables)
        m_saved.append(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    const QString root = m_root.path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/etc")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/share")));
}

FakeDesktop::~FakeDesktop()
{
    for (qsizetype i = 0; i < m_saved.size(); ++i) {
        if (m_saved.at(i))
            qputenv(kVariables[i], *m_saved.at(i));
        else
            qunsetenv(kVariables[i]);
    }
}

void FakeDesktop::write(const QString &path, const QString &text)
{
    const QString file = m_root.filePath(path);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    // QVERIFY returns from this method on failure, so nothing is written when the folder or file
    // cannot be made.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Append));
    out.write(text.toUtf8());
}

void FakeDesktop::handle(const QString &scheme)
{
    // For "tel" this appends x-scheme-handler/tel=app-for-tel.desktop; since write() appends, each
    // call adds its own [Default Applications] section to the same file.
    write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral("[Default Applications]\nx-scheme-handler/%1=app-for-%1.desktop\n").arg(scheme));
}
