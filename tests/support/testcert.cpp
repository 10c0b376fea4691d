/*
 * Runs the openssl program once to write a key and a matching certificate under fixed names, and
 * hands back their paths only when it exited with 0 and both files exist.
 */
#include "testcert.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int kOpensslTimeoutMs = 30000;
}

// Either output pointer may be null, and neither is written on failure. A second call for the same
// folder targets the same two files.
bool makeTestCertificate(const QString &folder, QString *certPath, QString *keyPath)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty() || !QDir().mkpath(folder)) {
        qWarning("makeTestCertificate: openssl not found or folder not writable");
        return false;
    }
    const QDir dir(folder);
    const QString cert = dir.filePath(QStringLiteral("localhost.crt"));
    const QString key = dir.filePath(QStringLiteral("localhost.key"));

    // An EC key is made at once, unlike a large RSA key.
    const QStringList arguments = {
        QStringLiteral("req"),
        QStringLiteral("-x509"),
        QStringLiteral("-newkey"),
        QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes"),
        QStringLiteral("-keyout"),
        key,
        QStringLiteral("-out"),
        cert,
        QStringLiteral("-days"),
        QStringLiteral("2"),
        QStringLiteral("-subj"),
        QStringLiteral("/CN=localhost"),
        QStringLiteral("-addext"),
        QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
    };
    QProcess process;
    // openssl reports its errors on stderr; merged, they reach the readAll() of the warning below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl, arguments);
    // The wait also fails when openssl cannot start or outlasts the limit; QProcess's destructor
    // then kills one still running.
    if (!process.waitForFinished(kOpensslTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("makeTestCertificate: openssl failed: %s", process.readAll().constData());
        return false;
    }
    if (!QFile::exists(cert) || !QFile::exists(key)) {
        return false;
    }
    if (certPath) {
        *certPath = cert;
    }
    if (keyPath) {
        *keyPath = key;
    }
    return true;
}
