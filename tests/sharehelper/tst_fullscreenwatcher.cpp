/*
 * Plays a second program on a real X display to test how full-screen windows are noticed and how a
 * running share reacts to them. The helper class writes window properties over its own connection,
 * a FullScreenWatcher turns them into opened and closed signals, and Ostrevan moves the capture
 * target of the shared ScreenCaptureEngine. A shared window gives way to the full-screen one's
 * screen and comes back later, while a shared screen stays as it is. Changes arrive through the
 * event loop, so the tests wait for each result before they make the next change.
 */
#include "sharehelper/fullscreenwatcher.h"
#include "sharehelper/ostrevan.h"

#include "screenshare/sharemailbox.h"

#include "platform/capture/screencaptureengine.h"
#include "platform/capture/x11windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

// Lets the struct travel inside a QVariant, which is how QSignalSpy stores signal arguments and
// value() gets them back.
Q_DECLARE_METATYPE(FullScreenWatcher::Window)

namespace {

// The upper limit for one wait; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 5000;

// Another program on the display, and the window manager's part that the
// watcher relies on: the active window and its full-screen state.
class OtherProgram
{
public:
    // A connection of its own, separate from Qt's, to the display named by the environment.
    // Windows are created under the root of the first screen.
    OtherProgram()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // Closing the connection also makes the server destroy the windows created over it, so no test
    // leaves one behind.
    ~OtherProgram() { xcb_disconnect(m_connection); }

    // Name, class and process id are set before the window is mapped, so they are complete once it
    // is visible. The pid is only a number in a property; no such process has to exist.
    xcb_window_t createWindow(const QRect &geometry, const QByteArray &title, quint32 pid)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(geometry.x()),
                          int16_t(geometry.y()), uint16_t(geometry.width()),
                          uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        setBytes(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), title);
        // The property holds two strings, instance and class, each ended by a zero byte: 6 + 1 + 6
        // + 1 = 14. The length is given because the literal would otherwise be cut at the first
        // zero.
        setBytes(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, QByteArray("player\0Player\0", 14));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(m_connection, window);
        // xcb buffers requests; without the flush the server, and so the watcher, might not see
        // them.
        xcb_flush(m_connection);
        return window;
    }
    // Writes the property on the root window that a window manager would normally keep up to date.
    void activate(xcb_window_t window)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        xcb_flush(m_connection);
    }
    // Switching off writes a list of zero atoms, so the property stays but is empty.
    void setFullScreen(xcb_window_t window, bool on)
    {
        const xcb_atom_t state = atom("_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, on ? 1 : 0, &state);
        xcb_flush(m_connection);
    }

private:
    // Asks the server for the number behind a name and creates it if it is new. This waits for the
    // reply, which the caller must free; a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char *name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return value;
    }
    void setBytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  const QByteArray &bytes)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            uint32_t(bytes.size()), bytes.constData());
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace

class TestFullScreenWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsTheActiveWindowGoingFullScreen();
    void sharedWindowGivesWayToTheFullScreenOne();
    void sharedScreenIgnoresFullScreen();
};

void TestFullScreenWatcher::initTestCase()
{
    // A failure here stops the whole run, since the tests need a real X server.
    QVERIFY2(X11Windows::available(), "runs on the xcb platform");
    qRegisterMetaType<FullScreenWatcher::Window>();
}

void TestFullScreenWatcher::reportsTheActiveWindowGoingFullScreen()
{
    OtherProgram other;
    const xcb_window_t player = other.createWindow(QRect(20, 30, 300, 200), "Film", 4242);
    const xcb_window_t editor = other.createWindow(QRect(400, 30, 300, 200), "Notes", 4343);
    // Active before the watcher exists, so the player starts out as a background window.
    other.activate(editor);

    FullScreenWatcher watcher;
    QVERIFY(watcher.isActive());
    QSignalSpy opened(&watcher, &FullScreenWatcher::fullScreenOpened);
    QSignalSpy closed(&watcher, &FullScreenWatcher::fullScreenClosed);

    // Full screen in the background is not noticed; once it is the active one, it is.
    other.setFullScreen(player, true);
    other.activate(player);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kWaitMs);
    const auto window = opened.at(0).at(0).value<FullScreenWatcher::Window>();
    // The watcher must report the player and not the editor. The class name is the second string
    // of the pair, "Player", not "player".
    QCOMPARE(window.id, uint64_t(player));
    QCOMPARE(window.processId, qint64(4242));
    QCOMPARE(window.title, QStringLiteral("Film"));
    QCOMPARE(window.className, QStringLiteral("Player"));
    QCOMPARE(window.geometry, QRect(20, 30, 300, 200));

    // Leaving full screen, and the active window moving on, each end it once.
    other.setFullScreen(player, false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kWaitMs);
    // The player is still the active window, so the state change alone opens it again: the second
    // signal.
    other.setFullScreen(player, true);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 2, kWaitMs);
    other.activate(editor);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 2, kWaitMs);
    QCOMPARE(opened.count(), 2);
}

// While a window is shared, a full-screen application takes the screen it
// is on; when it ends, the window is shared again.
void TestFullScreenWatcher::sharedWindowGivesWayToTheFullScreenOne()
{
    OtherProgram other;
    const xcb_window_t shared = other.createWindow(QRect(400, 30, 300, 200), "Slides", 1);
    const xcb_window_t player = other.createWindow(QRect(0, 0, 640, 480), "Film", 2);
    other.activate(shared);

    // The process id in the channel name keeps test runs at the same time from sharing a mailbox.
    const QString channel = QStringLiteral("fs-%1").arg(QCoreApplication::applicationPid());
    std::unique_ptr<Ostrevan> helper(
        new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042));
    const QString id = QString::number(shared);
    // Type 1 goes with a window, named by its id in decimal; type 0 in the next test goes with a
    // screen, named by its name.
    helper->setTarget(1, id);
    helper->startShare(1, id);
    ScreenCaptureEngine &capture = ScreenCaptureEngine::instance();
    QCOMPARE(capture.targetWindow(), ZadeWindowHandle(shared));

    other.setFullScreen(player, true);
    other.activate(player);
    // The target changes from the window to the whole screen, so the window handle must be 0
    // afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(capture.targetScreen(), QGuiApplication::primaryScreen()->name(),
                              kWaitMs);
    QCOMPARE(capture.targetWindow(), ZadeWindowHandle(0));

    other.setFullScreen(player, false);
    QTRY_COMPARE_WITH_TIMEOUT(capture.targetWindow(), ZadeWindowHandle(shared), kWaitMs);
    // The stored target is the client's, untouched by the follow.
    QCOMPARE(helper->targetType(), 1);
    QCOMPARE(helper->targetId(), id);
}

void TestFullScreenWatcher::sharedScreenIgnoresFullScreen()
{
    OtherProgram other;
    const xcb_window_t player = other.createWindow(QRect(0, 0, 640, 480), "Film", 2);
    const QString channel = QStringLiteral("fs2-%1").arg(QCoreApplication::applicationPid());
    std::unique_ptr<Ostrevan> helper(
        new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042));
    const QString screen = QGuiApplication::primaryScreen()->name();
    helper->setTarget(0, screen);
    helper->startShare(0, screen);
    // A second watcher, used only as a signal to wait for. Without it the unchanged target could
    // be checked before full screen had been noticed at all.
    FullScreenWatcher watcher;
    QSignalSpy opened(&watcher, &FullScreenWatcher::fullScreenOpened);

    other.setFullScreen(player, true);
    other.activate(player);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kWaitMs);
    QCOMPARE(ScreenCaptureEngine::instance().targetScreen(), screen);
    QCOMPARE(ScreenCaptureEngine::instance().targetWindow(), ZadeWindowHandle(0));
}

QTEST_MAIN(TestFullScreenWatcher)
#include "tst_fullscreenwatcher.moc"
