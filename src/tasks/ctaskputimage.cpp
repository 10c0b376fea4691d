/*
 * Puts a list of image files into the object storage, one after the other, and reports the name
 * and address of each as a JSON array. execute() checks the kind, reads the clock once and hands
 * each file to PutObject(), which builds the key and makes a blocking upload. The first failure
 * ends the run, so the list is set only when every file went up.
 */
#include "ctaskputimage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <nlohmann/json.hpp>

namespace {

QMutex g_clockMutex;
cTaskPutImage::Clock g_clock;

QDateTime uploadTime()
{
    // The clock is called under the lock, so it must not call setClockForTesting() itself: the
    // mutex is not recursive.
    QMutexLocker locker(&g_clockMutex);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

} // namespace

void cTaskPutImage::setClockForTesting(const Clock &clock)
{
    QMutexLocker locker(&g_clockMutex);
    g_clock = clock;
}

cTaskPutImage::cTaskPutImage(const cTaskInfo &info, const QStringList &files, int kind)
    : cTask(info)
    , m_files(files)
    , m_kind(kind)
    , m_config(ObjectStorageConfig::fromClientSettings())
{
    // The receiver learns the kind from the result, never from the address.
    setInfo(QStringLiteral("kind"), kind);
    m_session = std::make_unique<ObjectStorageSession>(m_config.caFile);
}

cTaskPutImage::~cTaskPutImage() = default;

QString cTaskPutImage::objectKey(const QDate &date, int kind, const QString &timestamp,
                                 const QString &roomnum, const QString &filePath)
{
    // Kind 2, timestamp 1709632800, room "12 34" and file "b.PNG" end the key in
    // "img_2170963280012_34.PNG".
    return QStringLiteral("kvmeet/serverfiles/images/") + date.toString(QStringLiteral("yyyy/MM/dd"))
           + QStringLiteral("/img_") + QString::number(kind) + timestamp
           + safeKeyPart(roomnum, QStringLiteral("unknownRoom")) + QLatin1Char('.')
           + safeKeyPart(QFileInfo(filePath).suffix(), QString());
}

cTask::RESULT cTaskPutImage::execute()
{
    if (m_kind < kMinKind || m_kind > kMaxKind) {
        qWarning("cTaskPutImage: no background kind %d", m_kind);
        return cTask::Failure;
    }
    // One reading serves the whole list, so the date folder and the seconds agree even when the
    // uploads run past midnight.
    const QDateTime now = uploadTime();
    m_date = now.date();
    const QString timestamp = QString::number(now.toSecsSinceEpoch());
    // An explicit array, so that an empty file list gives "[]" and not "null".
    nlohmann::json files = nlohmann::json::array();
    for (const QString &file : qAsConst(m_files)) {
        QString url;
        if (!PutObject(file, timestamp, url)) {
            return cTask::Failure;
        }
        files.push_back({{"name", QFileInfo(file).fileName().toStdString()},
                         {"url", url.toStdString()}});
    }
    setInfo(QStringLiteral("fileArr"), QString::fromStdString(files.dump()));
    return cTask::Success;
}

bool cTaskPutImage::PutObject(const QString &filePath, const QString &timestamp, QString &url)
{
    if (filePath.isNull()) {
        return false;
    }
    const QString roomnum = info().value(QStringLiteral("roomnum"), QStringLiteral("unknownRoom")).toString();
    const QString key = objectKey(m_date, m_kind, timestamp, roomnum, filePath);
    ObjectStorage storage(m_config, *m_session);
    url = storage.publicUrl(key);
    const ObjectStorageResult result = storage.putFile(key, filePath);
    if (!result.ok) {
        qWarning("PutObject fail,code:%s,message:%s,requestId:%s", qPrintable(result.code),
                 qPrintable(result.message), qPrintable(result.requestId));
        return false;
    }
    return true;
}
