#pragma once

// One real client program with a machine of its own, for tests that run
// several on one display against the development server. It has its own home,
// data and temporary folder (so no two see each other as a running instance);
// the local engine's channel hub is reached through a socket in the user's
// folder of the temporary folder, which a test links between clients to stand
// for the network.
// The program joins the room at start-up (TALMIRE_TEST_QUICK_JOIN) and leaves
// on the line "leave".

#include "base/privatefolder.h"
#include "config/clientsettings.h"
#include "devserverfixture.h"
#include "machinefolders.h"
#include "platform/rtc/hublink.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QX11Info>
#include <QtTest>

#include <memory>

#include <xcb/xcb.h>

// One client program with a machine of its own.
class ClientProgram
{
public:
    ClientProgram(const QString &name, int language)
        : m_name(name)
    {
        const QString app = m_machine.appFolder() + QStringLiteral("alluser");
        QDir().mkpath(app);
        QSettings user(app + QStringLiteral("/ZadeUserConfig.ini"), QSettings::IniFormat);
        user.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), uint(language));
        user.sync();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead,
                         [this] { m_output += QString::fromUtf8(m_process.readAll()); });
    }

    QString path(const char *sub) const { return m_machine.path(sub); }
    QString settingsFile() const { return m_machine.settingsFile(); }

    void writeSettings(const ClientSettings &settings) const
    {
        DevServerFixture::writeClientSettingsFile(settingsFile(), settings);
    }

    // extra adds to (or replaces in) the program's environment.
    void start(const QString &program, const QString &room,
               const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_machine.addTo(&env);
        env.insert(QStringLiteral("TALMIRE_TEST_QUICK_JOIN"), room + QLatin1Char(':') + m_name);
        env.insert(extra);
        m_process.setProcessEnvironment(env);
        m_process.start(program, QStringList());
    }

    // What the client's log says once it is in the meeting.
    bool inMeeting()
    {
        static const QRegularExpression window(QStringLiteral("MeetingWidget: window (\\d+)"));
        static const QRegularExpression join(
            QStringLiteral("QAgoraSDKSignal::join \"[^\"]*\" (\\d+)"));
        const QRegularExpressionMatch w = window.match(m_output);
        const QRegularExpressionMatch j = join.match(m_output);
        if (!w.hasMatch() || !j.hasMatch()
            || !m_output.contains(QStringLiteral("login room sucess"))) {
            return false;
        }
        m_window = w.captured(1).toULongLong();
        m_uid = j.captured(1).toUInt();
        return true;
    }

    // Brings the meeting window to the top, with the mouse on it (so its
    // floating bars show), and reads the screen where it stands.
    QImage look()
    {
        xcb_connection_t *connection = QX11Info::connection();
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, xcb_window_t(m_window), XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_flush(connection);
        const QRect frame = geometry();
        QCursor::setPos(QGuiApplication::primaryScreen(), frame.center());
        QCursor::setPos(QGuiApplication::primaryScreen(), frame.center() + QPoint(1, 1));
        QTest::qWait(300);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Where the window stands on the screen, as the X server has it.
    QRect geometry() const
    {
        xcb_connection_t *connection = QX11Info::connection();
        const xcb_window_t window = xcb_window_t(m_window);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> size(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
            &free);
        if (!size) {
            return QRect();
        }
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
            xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, size->root, 0, 0),
                nullptr),
            &free);
        if (!origin) {
            return QRect();
        }
        return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
    }

    void leave()
    {
        m_process.write("leave\n");
        m_process.waitForBytesWritten();
    }

    QProcess &process() { return m_process; }
    QString output() const { return m_output; }
    uint32_t uid() const { return m_uid; }

private:
    QString m_name;
    MachineFolders m_machine;
    QProcess m_process;
    QString m_output;
    quint64 m_window = 0;
    uint32_t m_uid = 0;
};

// The channel hubs that the engines of one machine host, by their socket
// files in the user's folder of its temporary folder (the lock files beside
// them have a dot).
inline QStringList engineHubs(const QString &tmp)
{
    return QDir(tmp + QLatin1Char('/') + HubLink::folderName())
        .entryList({QStringLiteral("talmire-rtc-*")}, QDir::System | QDir::Files)
        .filter(QRegularExpression(QStringLiteral("^[^.]*$")));
}

// Lets the engines of the machine whose temporary folder is to reach the hubs
// hosted on the one of from; false when one cannot be linked.
inline bool linkEngineHubs(const QString &from, const QString &to)
{
    QString why;
    const QString target = PrivateFolder::make(to, HubLink::folderName(), &why);
    if (target.isEmpty()) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    const QString source = from + QLatin1Char('/') + HubLink::folderName();
    for (const QString &hub : engineHubs(from)) {
        if (!QFile::exists(target + QLatin1Char('/') + hub)
            && !QFile::link(source + QLatin1Char('/') + hub, target + QLatin1Char('/') + hub)) {
            return false;
        }
    }
    return true;
}
