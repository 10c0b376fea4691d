#pragma once

#include "windowthumbnail.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVector>

#include <mutex>

class QObject;
class QThread;
class QTimer;
class QWidget;
class ThumbnailOverlay;

// The one set of window thumbnails behind the zade_windowthumbnail_* calls
// (see windowthumbnail.h), and the hooks through which tests add windows.
//
// Threads: the window list, the previews and the polling belong to the GUI
// thread (X11 requests go over Qt's connection, overlays are widgets); status
// notices are handed to a callback thread of their own, which runs one
// callback at a time under m_deliveryMutex.
class WindowThumbnailEngine
{
public:
    static constexpr int kDesktopThumbnailId = 1;
    static constexpr int kIconSize = 32;
    static constexpr int kPreviewRefreshMs = 500;
    static constexpr int kStatusPollMs = 500;
    // The still preview handed out with a candidate is at most this wide.
    static constexpr int kStillWidth = 320;
    static constexpr const char *kDesktopTitle = "Desktop";
    static constexpr const char *kScreenSeparator = "----";
    // At exit() the callback being run finishes within this.
    static constexpr int kProgramEndStopMs = 5000;

    struct Candidate
    {
        int thumbnailId = 0;
        ZadeWindowHandle window = 0;
        QString title;
        QImage icon;
        QImage preview;
        bool isScreen = false;
    };

    struct Preview
    {
        ZadeWindowHandle destination = 0;
        QRect dest;
        QRect clip;
    };

    static WindowThumbnailEngine &instance();

    // Fills a record for the library's callers; the images must be
    // Format_ARGB32 and outlive the record.
    static void fillRecord(const Candidate &candidate, const QImage &icon, const QImage &preview,
                           ZadeThumbnailWindow *record, ZadeThumbnailPicture *iconPicture,
                           ZadeThumbnailPicture *previewPicture);

    // GUI thread.
    QVector<Candidate> findWindows();
    bool registerPreview(ZadeWindowHandle destination, int thumbnailId, const QRect &dest,
                         const QRect &clip);
    bool updatePreview(int thumbnailId, const QRect &dest, const QRect &clip);
    void unregisterPreview(int thumbnailId);
    int showSourceWindow(ZadeWindowHandle window, int show);

    // Any thread. Returns once no callback of the earlier registration runs.
    void setStatusCallback(ZadeThumbnailStatusCallback callback, void *userData);

    // Test hooks (GUI thread): windows listed beside the real ones, on any
    // platform. Their changes are reported like those of real windows.
    void addTestWindow(ZadeWindowHandle window, const QString &title,
                       const QImage &icon = QImage());
    void setTestWindowTitle(ZadeWindowHandle window, const QString &title);
    void setTestWindowIcon(ZadeWindowHandle window, const QImage &icon);
    // Unlisted but still there (reported as hidden), or gone (reported as closed).
    void hideTestWindow(ZadeWindowHandle window);
    void removeTestWindow(ZadeWindowHandle window);
    void clearTestWindows();
    // zade_windowthumbnail_register refuses previews of this window.
    void setRegistrationRefused(ZadeWindowHandle window, bool refused);
    // Shortens the polling and the preview refresh; 0 restores the defaults.
    void setPollInterval(int ms);

    // What tests read.
    QMap<int, Preview> previews() const;
    bool hasStatusCallback() const;
    int thumbnailIdOf(ZadeWindowHandle window) const;
    QList<ZadeWindowHandle> shownWindows() const;
    // The overlay of a registered preview (a child of the destination window).
    QWidget *overlay(int thumbnailId) const;

private:
    struct TestWindow
    {
        QString title;
        QImage icon;
        bool hidden = false;
    };
    struct Known
    {
        int thumbnailId = 0;
        QString title;
        QImage icon;
    };
    struct Registered
    {
        Preview preview;
        ZadeWindowHandle window = 0;
        QPointer<ThumbnailOverlay> overlay;
        qint64 frame = 0;
    };

    WindowThumbnailEngine() = default;
    ~WindowThumbnailEngine();

    // The windows listed now (desktop aside), with title and icon, in order.
    QVector<Candidate> listWindows();
    Candidate desktop() const;
    QImage still(ZadeWindowHandle window, const QSize &size, qint64 frame) const;
    bool isTestWindow(ZadeWindowHandle window) const;
    int idFor(ZadeWindowHandle window);
    void remember(const QVector<Candidate> &windows);

    void ensureGuiContext();
    void updateTimers();
    void poll();
    void refreshPreviews();
    void post(int status, const Candidate &candidate);
    void deliver(quint64 generation, int status, const Candidate &candidate);
    bool onCallbackThread() const;
    // At exit(): no notice is handed over any more and the callback thread ends.
    void stopAtProgramEnd();

    mutable QMutex m_mutex; // guards everything below but the GUI-only part
    ZadeThumbnailStatusCallback m_callback = nullptr;
    void *m_userData = nullptr;
    quint64 m_generation = 0;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread
    QObject *m_gui = nullptr;    // lives on the GUI thread
    // The callback thread's stop at exit().
    int m_programEnd = 0;
    bool m_snapshotValid = false;
    int m_pollMs = 0;
    std::mutex m_deliveryMutex;

    // GUI thread only.
    QTimer *m_pollTimer = nullptr;
    QTimer *m_previewTimer = nullptr;
    QMap<ZadeWindowHandle, Known> m_known;
    QHash<ZadeWindowHandle, int> m_ids;
    int m_nextId = kDesktopThumbnailId + 1;
    QMap<int, Registered> m_registered;
    QMap<ZadeWindowHandle, TestWindow> m_testWindows;
    QList<ZadeWindowHandle> m_testOrder; // listed in the order they were added
    QSet<ZadeWindowHandle> m_removedTestWindows; // until their end is reported
    QSet<ZadeWindowHandle> m_refused;
    QList<ZadeWindowHandle> m_shown;
};
