#pragma once

// The test's end of the driver that Qt's testability hook loads into a real
// client program (tests/entrance/uidriver.cpp): one JSON request per line on
// the local socket the program's TALMIRE_UI_DRIVER names, one answer per line.
// Waiting serves the test's event loop, so a server or a process the test runs
// in its own thread keeps going meanwhile.

#include "base/localsocketaddress.h"
#include "testslowdown.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtTest>

class UiDriverClient
{
public:
    // Bound on one answer, and on the program's start until its driver
    // listens: a program that starts, joins or draws is busy for a while.
    static constexpr int kAnswerMs = TestSlowdown::scaled(30000);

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
        const LocalSocketAddress address(socketPath);
        return address.isValid()
               && QTest::qWaitFor(
                   [&] {
                       m_socket.abort();
                       m_socket.connectToServer(address.name());
                       return m_socket.waitForConnected(200);
                   },
                   timeoutMs);
    }
    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    // One request and its answer. A request that gave up on its answer leaves
    // that answer to come later, in front of the next one's: every request
    // carries a number of its own, and an answer with another is dropped.
    QJsonObject call(QJsonObject request)
    {
        if (!connected()) {
            return QJsonObject{{"ok", false}, {"error", "not connected"}};
        }
        const double seq = double(++m_lastSeq);
        request.insert(QStringLiteral("seq"), seq);
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        QJsonObject answer;
        const bool answered = QTest::qWaitFor(
            [&] {
                while (m_socket.canReadLine()) {
                    const QJsonObject line = QJsonDocument::fromJson(m_socket.readLine()).object();
                    if (line.value(QStringLiteral("seq")).toDouble() == seq) {
                        answer = line;
                        return true;
                    }
                }
                return !connected();
            },
            kAnswerMs);
        if (!answered || answer.isEmpty()) {
            return QJsonObject{{"ok", false}, {"error", "no answer"}};
        }
        answer.remove(QStringLiteral("seq"));
        return answer;
    }
    bool ok(const QJsonObject &request) { return call(request).value("ok").toBool(); }

    // Questions about a widget that the driver finds by "name" or "class"
    // (and "in", "with").
    bool visible(const QJsonObject &what) { return ask("visible", what).value("value").toBool(); }
    bool checked(const QJsonObject &what) { return ask("checked", what).value("value").toBool(); }
    QString text(const QJsonObject &what) { return ask("text", what).value("value").toString(); }
    // The display texts of an item view's rows.
    QStringList items(const QJsonObject &what)
    {
        return strings(ask("items", what).value("items").toArray());
    }

    // The classes of the visible top-level windows.
    QStringList windows() { return strings(call({{"cmd", "windows"}}).value("windows").toArray()); }
    // The visible top-level window of that class: "ok", "id" (X11), "x", "y",
    // "w", "h", "minimized".
    QJsonObject window(const QString &className)
    {
        return call({{"cmd", "window"}, {"name", className}});
    }
    QRect windowRect(const QString &className)
    {
        const QJsonObject answer = window(className);
        return answer.value("ok").toBool()
                   ? QRect(answer.value("x").toInt(), answer.value("y").toInt(),
                           answer.value("w").toInt(), answer.value("h").toInt())
                   : QRect();
    }

    // The screen as the program sees it, saved as a PNG.
    bool grab(const QString &path) { return ok({{"cmd", "grab"}, {"path", path}}); }
    // Ends the program's event loop.
    void quit()
    {
        if (connected()) {
            call({{"cmd", "quit"}});
        }
    }

private:
    QJsonObject ask(const char *cmd, QJsonObject what)
    {
        what.insert(QStringLiteral("cmd"), QLatin1String(cmd));
        return call(what);
    }
    static QStringList strings(const QJsonArray &array)
    {
        QStringList texts;
        for (const QJsonValue &value : array) {
            texts.append(value.toString());
        }
        return texts;
    }

    QLocalSocket m_socket;
    qint64 m_lastSeq = 0;
};
