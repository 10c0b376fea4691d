// The real client program on a display, against a TLS development server
// configured as scripts/run does: its first window opens and the tray's "Exit"
// ends it cleanly.
#include "base/paths.h"
#include "devserverfixture.h"

#include "config/clientsettings.h"

#include <QDateTime>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Asks the X server for the atom of a name and waits for the answer, so each call costs a round
// trip. The 0 (only_if_exists) has the server create an atom nobody has used yet. A failed request
// gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    // xcb allocates replies with malloc and leaves them to the caller; free accepts null, so a
    // failed request needs no branch.
    std::free(reply);
    return result;
}

// The mapped top-level windows of a process (by _NET_WM_PID).
QList<xcb_window_t> windowsOf(xcb_connection_t *connection, qint64 pid)
{
    QList<xcb_window_t> windows;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    // Only the root's direct children are looked at, which is where top-level windows are as long
    // as no window manager puts them into frames.
    xcb_query_tree_reply_t *tree
        = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (!tree) {
        return windows;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        // A window can be destroyed after the tree was read; its reply is then null and it is
        // skipped like an unmapped one.
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) {
            continue;
        }
        // Offset 0 and length 1 count 32-bit units, so exactly one CARDINAL is asked for.
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        // A window without the property answers with length 0, so the length is checked before the
        // value is read.
        if (property && xcb_get_property_value_length(property) == 4
            && *static_cast<const uint32_t *>(xcb_get_property_value(property)) == pid) {
            windows.append(children[i]);
        }
        std::free(property);
    }
    std::free(tree);
    return windows;
}

// What a window manager sends for its close button or Alt+F4.
void sendDelete(xcb_connection_t *connection, xcb_window_t window)
{
    // Zeroed so that the fields not set below go out as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    // xcb only queues requests. Without the flush the message could stay in this process while the
    // test waits for the program to end.
    xcb_flush(connection);
}

} // namespace

class tst_AppGl : public QObject
{
    Q_OBJECT

private slots:
    void startsAndExitsFromTray();
    void windowManagerCloseEndsTheProgram_data();
    void windowManagerCloseEndsTheProgram();
};

void tst_AppGl::startsAndExitsFromTray()
{
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the client take its own tray exit once its first window is up, so this test sends it
    // nothing.
    env.insert(QStringLiteral("TALMIRE_TEST_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(client.waitForStarted());
    // The server lives in this thread: keep serving while the client runs.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 60000);
    const QString output = QString::fromUtf8(client.readAll());
    QVERIFY2(output.contains(QStringLiteral("App: showing the start window")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("App: exit from the tray")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("STOP")), qPrintable(output));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

void tst_AppGl::windowManagerCloseEndsTheProgram_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("window");
    QTest::newRow("start window") << false << "App: showing the start window";
    QTest::newRow("home page") << true << "App: showing the home page";
}

void tst_AppGl::windowManagerCloseEndsTheProgram()
{
    // The last window closed from the window manager ends the program as its
    // own close button does, through the normal stop.
    QFETCH(bool, signedIn);
    QFETCH(QString, window);
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    {
        // The block ends before the client starts: the QSettings destructor writes the changes to
        // the file.
        QSettings settings(ClientSettings::filePath(), QSettings::IniFormat);
        // Both rows start without a sign-in, whatever the file held, and only the signed-in row
        // adds one.
        settings.remove(QStringLiteral("/auth"));
        if (signedIn) {
            // A stored sign-in good for days: the home page opens at once.
            settings.setValue(QStringLiteral("/auth/token"), QStringLiteral("stored-token"));
            settings.setValue(QStringLiteral("/auth/expr"),
                              QDateTime::currentDateTime().addDays(7));
        }
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    QVERIFY(connection && !xcb_connection_has_error(connection));

    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(client.waitForStarted());
    QString output;
    // The condition runs again and again, each time appending what has newly arrived, so a line
    // split over two reads is still found. The event loop runs in between, which keeps the server
    // answering.
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(client.readAll())).contains(window),
                             30000);
    QList<xcb_window_t> windows;
    // The log line may come before the X server has mapped the window, so the search is repeated
    // until it finds one.
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = windowsOf(connection, client.processId())).isEmpty(),
                             10000);
    for (xcb_window_t w : qAsConst(windows)) {
        sendDelete(connection, w);
    }
    // The result is kept and checked further down: a failing QVERIFY returns at once, which would
    // skip the kill and the disconnect.
    const bool ended
        = QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        client.kill();
        client.waitForFinished();
    }
    // Earlier reads took their part out of the process buffer; this adds the rest, including what
    // was written during the shutdown.
    output += QString::fromUtf8(client.readAll());
    xcb_disconnect(connection);
    QVERIFY2(ended, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("App: the last window was closed")),
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("STOP")), qPrintable(output));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    // No GUI application is needed: the test reaches the display through xcb alone, and the event
    // loop serves the process and the server.
    QCoreApplication app(argc, argv);
    tst_AppGl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appgl.moc"
