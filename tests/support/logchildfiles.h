#pragma once

// A row's folder for the log child (logchild.cpp): the log folder it logs
// into, the log4qt.properties it reads at start and, for a row that edits
// that file while the child runs, the edit it copies over it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class LogChildFiles
{
public:
    bool isValid() const { return m_dir.isValid(); }
    // The row's folder, which holds the others.
    QString path() const { return m_dir.path(); }
    QString folder() const { return path() + QStringLiteral("/log"); }
    QString log() const { return folder() + QStringLiteral("/talmire.log"); }
    QString properties() const { return path() + QStringLiteral("/log4qt.properties"); }
    QString edited() const { return path() + QStringLiteral("/edited.properties"); }

    // The file read at start holds text, or, where the row edits it (reRead),
    // before; the edit holds text.
    bool writeProperties(const QByteArray &text, bool reRead, const QByteArray &before) const
    {
        return writeFile(properties(), reRead ? before : text) && writeFile(edited(), text);
    }
    // The child's arguments: it writes about bytes of messages with the
    // properties file; where the row edits it, it makes the edit and waits
    // until the file mark shows the edit read (an empty mark: it does not
    // wait).
    QStringList arguments(const QString &bytes, bool reRead, const QString &mark) const
    {
        QStringList args{folder(), bytes, properties()};
        if (reRead) {
            args << QString() << edited() << mark;
        }
        return args;
    }

private:
    QTemporaryDir m_dir;
};
