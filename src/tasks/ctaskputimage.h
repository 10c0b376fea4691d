#pragma once

#include "tasks/ctask.h"
#include "tasks/objectstorage.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

// Uploads room background images to the object storage and returns their
// public addresses under "fileArr". The kind goes back with the result under
// "kind"; a kind outside 0 to 3 uploads nothing and fails.
class cTaskPutImage : public cTask
{
    Q_OBJECT

public:
    static constexpr int kMinKind = 0;
    static constexpr int kMaxKind = 3;

    // The upload time of every task (date and seconds in the object key);
    // tests fix it. An empty function restores the system clock. Set it
    // while no task runs.
    using Clock = std::function<QDateTime()>;
    static void setClockForTesting(const Clock &clock);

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
    QDate m_date; // of the upload time
    ObjectStorageConfig m_config;
    std::unique_ptr<ObjectStorageSession> m_session;
};
