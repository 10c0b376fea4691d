#pragma once

#include "tasks/ctask.h"
#include "tasks/objectstorage.h"

#include <QDate>
#include <QStringList>

#include <memory>

// Uploads room background images to the object storage and returns their
// public addresses under "fileArr".
class cTaskPutImage : public cTask
{
    Q_OBJECT

public:
    cTaskPutImage(const cTaskInfo &info, const QStringList &files, int kind);
    ~cTaskPutImage() override;

    // Replaces the storage values read from the client settings file.
    void setStorageConfig(const ObjectStorageConfig &config) { m_config = config; }

    // "kvmeet/serverfiles/images/yyyy/MM/dd/img_<kind><timestamp><room>.<suffix>"
    static QString objectKey(const QDate &date, int kind, const QString &timestamp,
                             const QString &roomnum, const QString &filePath);

public slots:
    QString name() const override { return QStringLiteral("cTaskPutImage"); }

protected slots:
    cTask::RESULT execute() override;

private slots:
    bool PutObject(const QString &filePath, const QString &timestamp, QString &url);

private:
    QStringList m_files;
    int m_kind = 0;
    ObjectStorageConfig m_config;
    std::unique_ptr<ObjectStorageSession> m_session;
};
