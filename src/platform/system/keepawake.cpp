/*
 * Holds at most one screen saver request over D-Bus. inhibit() makes a blocking call and stores
 * the cookie from the reply; release() sends that cookie back. Two atomics carry the state between
 * them, and the cookie means something only while g_inhibited is true.
 */
#include "keepawake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <atomic>

namespace {
constexpr int kBusTimeoutMs = 500;
const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";

std::atomic<uint> g_cookie{0};
std::atomic<bool> g_inhibited{false};
} // namespace

// A call while the request is held succeeds without asking again and ignores the new reason, so a
// single release() undoes several calls.
bool KeepAwake::inhibit(const QString &reason)
{
    if (g_inhibited) {
        return true;
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService),
                                                       QLatin1String(kPath),
                                                       QLatin1String(kService),
                                                       QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    // Blocks the caller for up to 500 ms; a timeout arrives as an error message and so returns
    // false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    // Stored before the flag, so that a release() which sees the flag finds the cookie.
    g_cookie = reply.arguments().constFirst().toUInt();
    g_inhibited = true;
    return true;
}

void KeepAwake::release()
{
    // The exchange lets only one of several callers send the cookie. The flag is cleared even when
    // the bus has gone.
    if (!g_inhibited.exchange(false)) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService),
                                                       QLatin1String(kPath),
                                                       QLatin1String(kService),
                                                       QStringLiteral("UnInhibit"));
    call << g_cookie.load();
    bus.call(call, QDBus::Block, kBusTimeoutMs);
}

bool KeepAwake::isInhibited()
{
    return g_inhibited;
}
