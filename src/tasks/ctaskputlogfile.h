#pragma once

#include "tasks/ctask.h"
#include "tasks/objectstorage.h"

#include <QDate>
#include <QStringList>

#include <memory>

// Uploads log files and crash dumps to the object storage and returns their
// public addresses under "fileArr".
class cTaskPutLogFile : public cTask
{
    Q_OBJECT

public:
    cTaskPutLogFile(const cTaskInfo &info, const QStringList &files);
    ~cTaskPutLogFile() override;

    void setStorageConfig(const ObjectStorageConfig &config) { m_config = config; }

    // "kvmeet/logs/yyyy/MM/dd/<room>/<display name>/<new name>"
    static QString objectKey(const QDate &date, const QString &roomnum, const QString &displayname,
                             const QString &newName);
    // A dump: "<version>_<creation time yyyy-MM-dd_HH-mm-ss>.dmp"; any other
    // file: "<base name>_<timestamp>.<suffix>".
    static QString newName(const QString &filePath, const QString &timestamp);
    // The first line of the dump's companion file, else of "version" beside it,
    // else the program version with '_' for '.'.
    static QString dumpVersion(const QString &dumpPath);

public slots:
    QString name() const override { return QStringLiteral("cTaskPutLogFile"); }

protected slots:
    cTask::RESULT execute() override;

private slots:
    bool PutObject(const QString &filePath, const QString &timestamp, QString &url,
                   QString &newName);

private:
    QStringList m_files;
    ObjectStorageConfig m_config;
    std::unique_ptr<ObjectStorageSession> m_session;
};
