/*
 * Turns X11 property changes into two signals: one when the active window becomes full screen, one
 * when that ends. The constructor subscribes to the root window's property events and installs the
 * object as a native event filter. The filter reacts to two properties by calling update(), which
 * queries the window system afresh and compares the answer with the remembered flag. follow()
 * moves the subscription along with the active window.
 */
#include "fullscreenwatcher.h"

#include "platform/capture/x11windows.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

FullScreenWatcher::FullScreenWatcher(QObject *parent)
    : QObject(parent)
{
    if (!X11Windows::available()) {
        return;
    }
    m_active = true;
    m_root = X11Windows::rootWindow();
    m_activeAtom = X11Windows::atom("_NET_ACTIVE_WINDOW");
    m_stateAtom = X11Windows::atom("_NET_WM_STATE");
    X11Windows::watchProperties(m_root, true);
    QCoreApplication::instance()->installNativeEventFilter(this);
    update();
}

FullScreenWatcher::~FullScreenWatcher()
{
    // Without xcb the constructor returned early, so there is no filter to remove and no window to
    // let go.
    if (m_active) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        follow(0);
    }
}

void FullScreenWatcher::update()
{
    if (!m_active) {
        return;
    }
    const uint64_t window = X11Windows::activeWindow();
    // Subscribed before the state is queried, so a change after the query still arrives as an
    // event.
    follow(window);
    const bool fullScreen = window != 0 && X11Windows::isFullScreen(window);
    // Moving from one full-screen window to another leaves the flag true and emits nothing.
    if (fullScreen == m_fullScreen) {
        return;
    }
    m_fullScreen = fullScreen;
    if (!fullScreen) {
        emit fullScreenClosed();
        return;
    }
    Window info;
    info.id = window;
    info.processId = X11Windows::processId(window);
    info.title = X11Windows::title(window);
    info.className = X11Windows::className(window);
    // With no frame window (0) the window's own geometry is used.
    const uint64_t frame = X11Windows::frameWindow(window);
    info.geometry = X11Windows::geometry(frame ? frame : window);
    emit fullScreenOpened(info);
}

void FullScreenWatcher::follow(uint64_t window)
{
    if (window == m_watched) {
        return;
    }
    // Our own windows keep the event mask Qt gave them.
    if (m_watched && !QWidget::find(WId(m_watched))) {
        X11Windows::watchProperties(m_watched, false);
    }
    m_watched = window;
    if (m_watched && !QWidget::find(WId(m_watched))) {
        X11Windows::watchProperties(m_watched, true);
    }
}

bool FullScreenWatcher::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events made by SendEvent; masking it lets both kinds match.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if ((notify->window == m_root && notify->atom == m_activeAtom)
        || (notify->window == m_watched && notify->atom == m_stateAtom)) {
        update();
    }
    // Qt sees the event as well.
    return false;
}
