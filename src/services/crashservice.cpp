/*
 * Sends crash dumps and log files off the machine and reports each finished upload to the server.
 * Both a successful room join and an explicit log request end in startUpload, which hands a
 * cTaskPutLogFile to the thread pool; its result comes back through uploadFilesRet. The cTaskInfo
 * travels with the task and returns with the result, so the service keeps no record of uploads in
 * progress. Local dumps are deleted only after a successful result, and the report is posted after
 * that.
 */
#include "crashservice.h"

#include "base/appversion.h"
#include "base/jsonutil.h"
#include "base/paths.h"
#include "config/quserconfig.h"
#include "base/textutils.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"
#include "services/iversionservice.h"
#include "tasks/ctaskputlogfile.h"
#include "tasks/cthreadpool.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {
constexpr int kTaskPriority = 10;
// The local dumps a task carries, so that only those it uploaded are deleted.
const char kDumpsKey[] = "dumps";

// Dots become underscores, so a version such as 1.2.3 would be written as 1_2_3.
QString versionText()
{
    return QString::fromLatin1(kAppVersion).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// Strips a .dmp ending in either letter case: "dir/a.dmp" and "dir/a.DMP" both give "dir/a". A
// path without that ending comes back unchanged.
QString companionOf(const QString &dumpPath)
{
    QString path = dumpPath;
    if (path.endsWith(QLatin1String(".dmp"), Qt::CaseInsensitive)) {
        path.chop(4);
    }
    return path;
}
} // namespace

CrashService::CrashService(QObject *parent)
    : ICrashService(parent)
{
    // The queued connection made in startUpload copies these argument types into an event, which
    // needs them registered under the names used in the signal's signature.
    qRegisterMetaType<cTaskInfo>("cTaskInfo");
    qRegisterMetaType<cTask::RESULT>("cTask::RESULT");
    qRegisterMetaType<cTask::TaskError>("cTask::TaskError");
}

CrashService::~CrashService() = default;

void CrashService::init()
{
    // Falls back to the global kernel when this service has none attached.
    IKernel *k = kernel() ? kernel() : getKernel();
    if (IRoomService *room = k->getInterface<IRoomService>()) {
        connect(room, &IRoomService::sigJoinRet, this, &CrashService::onJoinRet);
    }
}

void CrashService::uninit() {}

bool CrashService::onEvent(QEvent *)
{
    return true;
}

void CrashService::reset() {}

QString CrashService::dumpFolder()
{
    return QDir::fromNativeSeparators(makeProductDataPath(QStringLiteral("CrashReporter")));
}

QStringList CrashService::logFiles()
{
    const QString folder = QDir::fromNativeSeparators(logPath());
    QStringList files;
    for (const char *name : {"talmire.log", "talmire_agora.log", "ostrevan.log", "ostrevan_agora.log"}) {
        files << QDir(folder).filePath(QLatin1String(name));
    }
    return files;
}

QString CrashService::chooseDump(const QString &folder)
{
    QDir dir(folder);
    // QDir::Time sorts by modification time with the newest first, which lets the loop stop at the
    // first dump that fits.
    const QFileInfoList dumps = dir.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files,
                                                  QDir::Time);
    for (const QFileInfo &dump : dumps) {
        const QString path = folder + QLatin1Char('/') + dump.fileName();
        // The limit is inclusive. With dumps of 12, 3 and 20 MiB from newest to oldest, the first
        // is deleted, the second is returned and the third is left untouched.
        if (dump.size() <= kMaxDumpBytes) {
            return path;
        }
        qWarning("CrashService: dump too large to upload, deleting %s", qPrintable(dump.fileName()));
        QFile::remove(path);
    }
    return QString();
}

void CrashService::onJoinRet(uint32_t errcode)
{
    if (errcode == 0) {
        uploadDump();
    }
}

void CrashService::uploadDump()
{
    qInfo("CrashService::uploadDump()");
    const QString dump = chooseDump(dumpFolder());
    // Without a dump the task is still started, with an empty file list and nothing to delete
    // afterwards.
    startUpload(dump.isEmpty() ? QStringList() : QStringList{dump}, dump);
}

void CrashService::uploadLogs()
{
    qInfo("CrashService::uploadLogs()");
    // A program that never ran has no log; one missing file must not fail the
    // whole upload.
    QStringList files;
    for (const QString &log : logFiles()) {
        if (QFileInfo::exists(log)) {
            files << log;
        }
    }
    const QString dump = chooseDump(dumpFolder());
    if (!dump.isEmpty()) {
        files << dump;
    }
    // The dump is passed a second time by itself because only it may be deleted after success; the
    // logs in the list stay on disk.
    startUpload(files, dump);
}

cTaskInfo CrashService::makeTaskInfo()
{
    QString roomnum;
    QString displayname;
    IKernel *k = kernel() ? kernel() : getKernel();
    if (IRoomService *room = k->getInterface<IRoomService>()) {
        roomnum = room->getRoom().roomnum;
        displayname = room->getCurrentPeer().displayname;
    }
    // Room number and display name fall back independently: the live room first, then the user
    // configuration if one is set, then a fixed placeholder, so neither field is left empty.
    if (roomnum.isEmpty() && m_userConfig) {
        roomnum = m_userConfig->lastRoomId();
    }
    if (roomnum.isEmpty()) {
        roomnum = QStringLiteral("unknownRoom");
    }
    if (displayname.isEmpty() && m_userConfig) {
        displayname = m_userConfig->lastJoggerName();
    }
    if (displayname.isEmpty()) {
        displayname = QStringLiteral("unknownName");
    }

    cTaskInfo info(makeUuid());
    info.insert(QStringLiteral("roomnum"), roomnum);
    info.insert(QStringLiteral("displayname"), displayname);
    info.insert(QStringLiteral("type"), 1);
    info.insert(QStringLiteral("sysType"), QString::fromLatin1(kPlatformName));
    info.insert(QStringLiteral("versionNum"), QString::fromLatin1(kAppVersion));
    return info;
}

void CrashService::startUpload(const QStringList &files, const QString &dump)
{
    cTaskInfo info = makeTaskInfo();
    // Stored in the info so that uploadFilesRet knows which dump belongs to this task, even if
    // several uploads overlap.
    info.insert(QLatin1String(kDumpsKey), dump.isEmpty() ? QStringList() : QStringList{dump});
    auto *task = new cTaskPutLogFile(info, files);
    task->setAutoDelete(true);
    // Connected before the start so that a quick result can't be missed. Queued delivery runs the
    // slot in this service's thread, whichever thread emits the signal. The slot works from its
    // copied arguments and doesn't touch the task, which deletes itself.
    connect(task, &cTask::TaskResult, this, &CrashService::uploadFilesRet, Qt::QueuedConnection);
    cThreadPool::instance()->start(task, kTaskPriority);
}

void CrashService::writeVersionFile()
{
    QFile file(dumpFolder() + QStringLiteral("/version"));
    // ReadWrite creates the file if it is missing, but not the folder; a failure is only logged
    // and doesn't stop the caller.
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning("CrashService: cannot write the version file: %s", qPrintable(file.errorString()));
        return;
    }
    file.seek(0);
    file.write(versionText().toLatin1());
}

void CrashService::uploadFilesRet(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error)
{
    qInfo("CrashService::uploadFilesRet %d", int(ret));
    if (ret != cTask::Success) {
        // Everything stays for the next attempt.
        qWarning("CrashService: upload failed (error %d)", int(error));
        writeVersionFile();
        return;
    }

    const QString fileArr = info.value(QStringLiteral("fileArr")).toString();
    qInfo("CrashService: fileArr %s", qPrintable(fileArr));

    // Only the dumps this upload carried: a dump that appeared meanwhile, or an
    // older one never chosen, has not reached the storage.
    const QStringList dumps = info.value(QLatin1String(kDumpsKey)).toStringList();
    for (const QString &dump : dumps) {
        QFile::remove(dump);
        // The companion shares the dump's path without the .dmp ending; remove simply returns
        // false if there is no such file.
        QFile::remove(companionOf(dump));
    }
    writeVersionFile();

    // With exceptions turned off, malformed text yields a discarded value that is not an array, so
    // the report then carries an empty list instead of the parse throwing.
    json files = json::parse(fileArr.toStdString(), nullptr, false);
    if (!files.is_array()) {
        files = json::array();
    }
    const json report{
        {"type", info.value(QStringLiteral("type")).toUInt()},
        {"sysType", info.value(QStringLiteral("sysType")).toString().toStdString()},
        {"versionNum", info.value(QStringLiteral("versionNum")).toString().toStdString()},
        {"fileArr", files},
        {"roomnum", info.value(QStringLiteral("roomnum")).toString().toStdString()},
        {"displayname", info.value(QStringLiteral("displayname")).toString().toStdString()},
    };
    IKernel *k = kernel() ? kernel() : getKernel();
    IClient *client = k->getInterface<IClient>();
    if (!client) {
        return;
    }
    // The callback captures nothing, so it doesn't depend on this service still existing. The
    // reply is only logged: the dumps are already gone and an error code triggers no retry.
    client->post(QStringLiteral("api/rtc/uploadfiles"), report, [](json reply) {
        qInfo("pi/rtc/uploadfiles %lld %s",
              static_cast<long long>(JsonRead::value<int64_t>(reply, "errcode", 0)),
              qPrintable(jsonForLog(reply)));
    });
}
