#pragma once

// The folders of a machine of a test's own, for one client program: its
// home, XDG folders and temporary folder under one folder, so that no two
// programs see each other as a running instance. That folder is short,
// since the program's sockets live in it; the runtime folder is the
// owner's alone, as the system makes it.

#include <QDir>
#include <QFile>
#include <QLatin1String>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class MachineFolders
{
public:
    MachineFolders()
        : m_dir(QDir::tempPath() + QStringLiteral("/c-XXXXXX"))
    {
        m_valid = m_dir.isValid();
        for (const auto &variable : kFolders) {
            m_valid = m_valid && QDir().mkpath(path(variable.sub));
        }
        m_valid = m_valid
                  && QFile::setPermissions(path("runtime"),
                                           QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString path(const char *sub) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(sub);
    }
    // The program's folder in its data folder, with a '/' at its end.
    QString appFolder() const { return path("data") + QStringLiteral("/talmire/talmire/"); }
    QString settingsFile() const
    {
        return appFolder() + QStringLiteral("configs/client_config.ini");
    }
    QString logFolder() const { return appFolder() + QStringLiteral("alluser/log"); }

    // Points the program's home, XDG folders and TMPDIR at this machine's.
    void addTo(QProcessEnvironment *environment) const
    {
        for (const auto &variable : kFolders) {
            environment->insert(QLatin1String(variable.variable), path(variable.sub));
        }
    }

private:
    struct Folder
    {
        const char *variable;
        const char *sub;
    };
    static constexpr Folder kFolders[] = {{"HOME", "home"},
                                          {"XDG_CONFIG_HOME", "config"},
                                          {"XDG_DATA_HOME", "data"},
                                          {"XDG_CACHE_HOME", "cache"},
                                          {"XDG_RUNTIME_DIR", "runtime"},
                                          {"TMPDIR", "tmp"}};

    QTemporaryDir m_dir;
    bool m_valid = false;
};
