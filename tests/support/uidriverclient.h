#pragma once

// The test's end of the driver that Qt's testability hook loads into a real
// client program (tests/entrance/uidriver.cpp): one JSON request per line on
// the local socket the program's TALMIRE_UI_DRIVER names, one answer per line.
// Waiting serves the test's event loop.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QString>
#include <QtTest>

class UiDriverClient
{
public:
    static constexpr int kAnswerMs = 30000;

    // What a program needs in its environment to load the driver found in
    // driverDir and listen on socketPath.
    static void prepare(QProcessEnvironment *env, const QString &driverDir,
                        const QString &socketPath)
    {
        env->insert(QStringLiteral("QT_LOAD_TESTABILITY"), QStringLiteral("1"));
        env->insert(QStringLiteral("TALMIRE_UI_DRIVER"), socketPath);
        env->insert(QStringLiteral("LD_LIBRARY_PATH"),
                    driverDir + QLatin1Char(':') + env->value(QStringLiteral("LD_LIBRARY_PATH")));
    }

    bool connectTo(const QString &socketPath, int timeoutMs = kAnswerMs)
    {
        return QTest::qWaitFor(
            [&] {
                m_socket.connectToServer(socketPath);
                return m_socket.waitForConnected(200);
            },
            timeoutMs);
    }

    QJsonObject call(const QJsonObject &request)
    {
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        const bool answered = QTest::qWaitFor(
            [this] {
                return m_socket.canReadLine() || m_socket.state() != QLocalSocket::ConnectedState
                       || (m_socket.waitForReadyRead(10) && m_socket.canReadLine());
            },
            kAnswerMs);
        if (!answered || !m_socket.canReadLine()) {
            return QJsonObject{{"ok", false}, {"error", "no answer"}};
        }
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    bool ok(const QJsonObject &request) { return call(request).value("ok").toBool(); }
    bool visible(QJsonObject what)
    {
        what.insert("cmd", "visible");
        return call(what).value("value").toBool();
    }

private:
    QLocalSocket m_socket;
};
