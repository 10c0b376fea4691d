#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>

// Tells when an application goes full screen and when it leaves it: the X11
// form of the shell's full-screen notice. It follows the window manager's
// active window (_NET_ACTIVE_WINDOW on the root) and that window's
// _NET_WM_STATE, through the property-change events of both. Does nothing
// when the platform is not xcb. GUI thread.
class FullScreenWatcher : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    struct Window
    {
        uint64_t id = 0;
        qint64 processId = 0;
        QString title;
        QString className;
        QRect geometry; // in screen coordinates, frame included
    };

    explicit FullScreenWatcher(QObject *parent = nullptr);
    ~FullScreenWatcher() override;

    bool isActive() const { return m_active; }
    bool isFullScreen() const { return m_fullScreen; }

    // Looks at the active window again (the events call this).
    void update();

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void fullScreenOpened(const FullScreenWatcher::Window &window);
    void fullScreenClosed();

private:
    void follow(uint64_t window);

    bool m_active = false;
    uint32_t m_root = 0;
    uint32_t m_activeAtom = 0;
    uint32_t m_stateAtom = 0;
    uint64_t m_watched = 0;
    bool m_fullScreen = false;
};
