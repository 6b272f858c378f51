#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A desktop of its own: the XDG config and data directories in a temporary folder, empty
// until a test writes association files there (which apps take which links); the real ones
// come back afterwards.
class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();
    Q_DISABLE_COPY_MOVE(FakeDesktop)

    // Appends `text` to `path` below the root ("config/mimeapps.list").
    void write(const QString &path, const QString &text);
    // The member's default app for links of `scheme` ("tel").
    void handle(const QString &scheme);

private:
    static constexpr const char *kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    QTemporaryDir m_root;
    QList<std::optional<QByteArray>> m_saved;
};
