#pragma once

#include "tasks/ctask.h"

#include <atomic>

// The inactivity limit the client's downloads use.
constexpr int kDownloadInactivityLimitMs = 10000;
// A redirect cycle must end: more redirects than this fail the download.
constexpr int kDownloadMaxRedirects = 10;
// The body is copied from the reply into the file in chunks of this size.
constexpr qint64 kDownloadCopyChunkBytes = 10485760;

// Downloads one file over HTTP or HTTPS into a local file, following 301 and
// 302 redirects, under an inactivity watchdog. TLS is verified (the client
// settings' CA file is trusted in addition to the system's); no credentials
// are sent. The network objects live on the pool thread that runs the task.
class cTaskGetHttpFile : public cTask
{
    Q_OBJECT

public:
    // localPath is used as given, except that a path with a ".." component or
    // without a file name is refused (error 100).
    cTaskGetHttpFile(const cTaskInfo &info, const QString &url, const QString &localPath,
                     int limitMs);
    // For names that come from a server or a user: the file is saved under the
    // safe base name of fileName inside folder.
    cTaskGetHttpFile(const cTaskInfo &info, const QString &url, const QString &folder,
                     const QString &fileName, int limitMs);

    QString name() const override;

    // The address that answered last; read it only after TaskResult and only
    // when the task does not delete itself.
    QString url() const { return m_url; }
    // Where the body is written; empty when the given path was refused.
    QString localPath() const { return m_localPath; }

    // The last path segment of name without control characters; empty when
    // nothing safe is left ("", ".", "..").
    static QString safeFileName(const QString &name);
    // folder + "/" + safeFileName(name), or empty.
    static QString localPathFor(const QString &folder, const QString &name);

signals:
    void RecvTaskProgress(QString uuid, qlonglong Done, qlonglong Total);

protected slots:
    cTask::RESULT execute() override;

private slots:
    void TaskProgress(qlonglong Done, qlonglong Total);
    QString networkRequest(QString checkUrl);

private:
    QString m_url;
    QString m_localPath;
    int m_limitMs;
    std::atomic<bool> m_abort{false};
    QString m_requestedPath; // as given, for the log
};
