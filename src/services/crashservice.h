#pragma once

#include "services/icrashservice.h"

#include "tasks/ctask.h"

#include <QPointer>
#include <QStringList>

#include <cstdint>

class QUserConfig;
class IRoomService;

// A dump larger than this is deleted instead of uploaded.
constexpr qint64 kMaxDumpBytes = 10485760;

class CrashService : public ICrashService
{
    Q_OBJECT

public:
    explicit CrashService(QObject *parent = nullptr);
    ~CrashService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    // The per-user configuration whose last room number and display name stand
    // in when no room is joined. Set by the application before the kernel
    // starts; it must outlive the service.
    void setUserConfig(QUserConfig *config) { m_userConfig = config; }

    static QString dumpFolder();
    // The log files offered by uploadLogs, in upload order.
    static QStringList logFiles();
    // The newest dump of at most kMaxDumpBytes; larger ones met on the way are
    // deleted. Empty when there is none.
    static QString chooseDump(const QString &folder);

public slots:
    void uploadLogs() override;
    void uploadDump();

    void onJoinRet(uint32_t errcode);
    void uploadFilesRet(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error);

private:
    cTaskInfo makeTaskInfo();
    void startUpload(const QStringList &files, const QString &dump);
    void writeVersionFile();

    QUserConfig *m_userConfig = nullptr;
};
