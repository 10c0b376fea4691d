/*
 * Uploads a list of files one after the other under keys made of date, room, display name and a
 * new file name, and reports names and addresses as a JSON array. execute() takes one timestamp
 * for the list; PutObject() derives the name, builds the key and blocks until the upload ends.
 * Dumps are named after the version that wrote them and their creation time, other files after
 * themselves and the timestamp. The first failure ends the run without a list.
 */
#include "ctaskputlogfile.h"

#include "base/appversion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace {
QString defaultDumpVersion()
{
    return QString::fromLatin1(kAppVersion).replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString firstLine(const QString &path)
{
    // A file that can't be opened gives the same empty text as a blank first line, so
    // dumpVersion() moves on to its next source in both cases.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // A version is short; a bound keeps a stray large file out of the key.
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

bool isDump(const QFileInfo &file)
{
    return file.suffix().compare(QLatin1String("dmp"), Qt::CaseInsensitive) == 0;
}
} // namespace

cTaskPutLogFile::cTaskPutLogFile(const cTaskInfo &info, const QStringList &files)
    : cTask(info)
    , m_files(files)
    , m_config(ObjectStorageConfig::fromClientSettings())
{
    m_session = std::make_unique<ObjectStorageSession>(m_config.caFile);
}

cTaskPutLogFile::~cTaskPutLogFile() = default;

QString cTaskPutLogFile::objectKey(const QDate &date, const QString &roomnum,
                                   const QString &displayname, const QString &newName)
{
    // newName goes in as it stands, so the caller must pass a single clean path level, as
    // newName() builds it.
    return QStringLiteral("kvmeet/logs/") + date.toString(QStringLiteral("yyyy/MM/dd"))
           + QLatin1Char('/') + safeKeyPart(roomnum, QStringLiteral("unknownRoom"))
           + QLatin1Char('/') + safeKeyPart(displayname, QStringLiteral("unknownName"))
           + QLatin1Char('/') + newName;
}

QString cTaskPutLogFile::dumpVersion(const QString &dumpPath)
{
    const QFileInfo dump(dumpPath);
    // baseName() stops at the first dot: for "crash.1.dmp" the companion file is "crash" in the
    // same directory.
    QString version = firstLine(dump.absolutePath() + QLatin1Char('/') + dump.baseName());
    if (version.isEmpty()) {
        version = firstLine(dump.absolutePath() + QStringLiteral("/version"));
    }
    return safeKeyPart(version, defaultDumpVersion());
}

QString cTaskPutLogFile::newName(const QString &filePath, const QString &timestamp)
{
    const QFileInfo file(filePath);
    if (isDump(file)) {
        // Not every file system records a creation time; the last change then stands in for it.
        QDateTime created = file.birthTime();
        if (!created.isValid()) {
            created = file.lastModified();
        }
        // The suffix needs no cleaning here: isDump() has matched it to "dmp", in whatever case.
        return dumpVersion(filePath) + QLatin1Char('_')
               + created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
               + QLatin1Char('.') + file.suffix();
    }
    // With timestamp 1709632800, "client.old.log" becomes "client_1709632800.log": the base name
    // ends at the first dot, the suffix starts after the last.
    return safeKeyPart(file.baseName(), QStringLiteral("file")) + QLatin1Char('_') + timestamp
           + QLatin1Char('.') + safeKeyPart(file.suffix(), QString());
}

cTask::RESULT cTaskPutLogFile::execute()
{
    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    nlohmann::json files = nlohmann::json::array();
    for (const QString &file : qAsConst(m_files)) {
        QString url;
        QString uploadedName;
        if (!PutObject(file, timestamp, url, uploadedName)) {
            return cTask::Failure;
        }
        const QFileInfo local(file);
        const QString shownName = isDump(local) ? uploadedName : local.fileName();
        files.push_back({{"name", shownName.toStdString()}, {"url", url.toStdString()}});
    }
    setInfo(QStringLiteral("fileArr"), QString::fromStdString(files.dump()));
    return cTask::Success;
}

bool cTaskPutLogFile::PutObject(const QString &filePath, const QString &timestamp, QString &url,
                                QString &newName)
{
    const cTaskInfo description = info();
    const QString roomnum = description.value(QStringLiteral("roomnum"), QStringLiteral("unknownRoom")).toString();
    const QString displayname
        = description.value(QStringLiteral("displayname"), QStringLiteral("unknownName")).toString();
    // Qualified because the output parameter hides the static method of the same name.
    newName = cTaskPutLogFile::newName(filePath, timestamp);
    const QString key = objectKey(QDate::currentDate(), roomnum, displayname, newName);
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
