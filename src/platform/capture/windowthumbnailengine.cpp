/*
 * Lists the desktop and the shareable windows, keeps live previews of some of them, and reports
 * changes to the list. Listing, grabbing and overlays run on the GUI thread, where one timer
 * drives poll() and another refreshPreviews(). poll() compares a fresh list with m_known, the list
 * last enumerated or polled, and post() queues each difference to a worker thread, where deliver()
 * calls the callback. m_mutex guards the callback, its generation number and the thread pointers;
 * m_deliveryMutex is held during a callback so that a change of registration can wait for it.
 * Where both are needed, m_deliveryMutex is taken first.
 */
#include "windowthumbnailengine.h"

#include "syntheticpicture.h"
#include "x11windows.h"

#include "base/programend.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <utility>

// A registered preview: a child of the destination window over the
// destination rectangle, cut to the clip rectangle. It takes no input, so
// clicks reach what lies under it.
class ThumbnailOverlay : public QWidget
{
public:
    explicit ThumbnailOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Both rectangles are in the destination window's coordinates. The widget covers only their
    // intersection, but the full dest is kept because the picture is scaled to it, not to the
    // visible part.
    void place(const QRect &dest, const QRect &clip)
    {
        m_dest = dest;
        const QRect visible = dest.intersected(clip);
        if (visible.isEmpty()) {
            hide();
            return;
        }
        setGeometry(visible);
        show();
        raise();
        // Needed even when the geometry stays the same: a dest that grows beyond the clip leaves
        // the visible part alone but changes the picture's scale.
        update();
    }

    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_picture.isNull() || m_dest.isEmpty()) {
            return;
        }
        // The picture keeps its shape and is centred: 400x200 in a 200x200 dest becomes 200x100,
        // with 50 rows left free above and below.
        QRect target(QPoint(0, 0), m_picture.size().scaled(m_dest.size(), Qt::KeepAspectRatio));
        target.moveCenter(m_dest.center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // target is in the parent's coordinates, the painter in the overlay's own. With dest
        // starting at x 10 and the clip at 30, the overlay sits at 30 and a picture filling dest
        // is drawn from -20, so its first 20 columns are cut off.
        painter.drawImage(target.translated(-pos()), m_picture);
    }

private:
    QRect m_dest;
    QImage m_picture;
};

namespace {

// Window 0 grabs the whole screen. The result fits inside size with its shape kept, so one side
// may come out shorter; a null image means there was nothing to grab.
QImage scaledGrab(QScreen *screen, WId window, const QSize &size)
{
    if (!screen || size.isEmpty()) {
        return QImage();
    }
    const QImage grab = screen->grabWindow(window).toImage();
    return grab.isNull() ? grab
                         : grab.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
}

QSize stillSize()
{
    return QSize(WindowThumbnailEngine::kStillWidth, WindowThumbnailEngine::kStillWidth * 9 / 16);
}

} // namespace

WindowThumbnailEngine &WindowThumbnailEngine::instance()
{
    static WindowThumbnailEngine engine;
    return engine;
}

WindowThumbnailEngine::~WindowThumbnailEngine()
{
    QThread *thread = nullptr;
    QObject *worker = nullptr;
    int programEnd = 0;
    {
        // The pointers are taken out under the lock but the waiting is done without it, since a
        // delivery still running on the thread needs m_mutex to finish.
        QMutexLocker lock(&m_mutex);
        thread = m_thread;
        worker = m_worker;
        m_thread = nullptr;
        m_worker = nullptr;
        programEnd = std::exchange(m_programEnd, 0);
    }
    ProgramEnd::remove(programEnd);
    if (thread) {
        thread->quit();
        thread->wait();
        // The worker lives on that thread, so it is deleted only once the thread has ended.
        delete worker;
        delete thread;
    }
}

// --- the window list ---

bool WindowThumbnailEngine::isTestWindow(ZadeWindowHandle window) const
{
    return m_testWindows.contains(window);
}

// A window keeps its number from the first listing until poll() finds it closed, so one that is
// hidden and shown again comes back under the same id.
int WindowThumbnailEngine::idFor(ZadeWindowHandle window)
{
    auto it = m_ids.find(window);
    if (it == m_ids.end()) {
        it = m_ids.insert(window, m_nextId++);
    }
    return it.value();
}

WindowThumbnailEngine::Candidate WindowThumbnailEngine::desktop() const
{
    Candidate candidate;
    candidate.thumbnailId = kDesktopThumbnailId;
    candidate.window = X11Windows::rootWindow();
    candidate.isScreen = true;
    QScreen *screen = QGuiApplication::primaryScreen();
    candidate.title = QLatin1String(kDesktopTitle) + QLatin1String(kScreenSeparator)
                      + (screen ? screen->name() : QString());
    return candidate;
}

QVector<WindowThumbnailEngine::Candidate> WindowThumbnailEngine::listWindows()
{
    QVector<Candidate> list;
    if (X11Windows::available()) {
        QVector<uint64_t> windows;
        // False means no window manager supplied a list; the mapped top-level windows are then
        // used, with the stricter title filter below.
        const bool managed = X11Windows::clientList(&windows);
        if (!managed) {
            windows = X11Windows::mappedTopLevels();
        }
        const qint64 ownProcess = QCoreApplication::applicationPid();
        for (uint64_t window : qAsConst(windows)) {
            // This program's windows (the picker itself among them) are not offered.
            if (QWidget::find(WId(window)) || X11Windows::processId(window) == ownProcess
                || X11Windows::state(window) != X11Windows::State::Viewable) {
                continue;
            }
            Candidate candidate;
            candidate.window = window;
            candidate.title = X11Windows::title(window);
            // Without a window manager the root also holds helper windows of
            // every program; the titled ones are the programs' own windows.
            if (!managed && candidate.title.isEmpty()) {
                continue;
            }
            candidate.thumbnailId = idFor(window);
            // The preview stays empty here, because this runs at every poll and a grab is only
            // worth its cost for windows that are handed out or reported.
            candidate.icon = X11Windows::icon(window, kIconSize);
            list.append(candidate);
        }
    }
    for (ZadeWindowHandle window : qAsConst(m_testOrder)) {
        const TestWindow &test = m_testWindows[window];
        if (test.hidden) {
            continue;
        }
        Candidate candidate;
        candidate.window = window;
        candidate.thumbnailId = idFor(window);
        candidate.title = test.title;
        candidate.icon = test.icon;
        list.append(candidate);
    }
    return list;
}

// Replaces the whole snapshot, so windows missing from the new list are forgotten. Both callers
// pass listWindows(), which does not add the desktop entry; hence no notices about the desktop.
void WindowThumbnailEngine::remember(const QVector<Candidate> &windows)
{
    m_known.clear();
    for (const Candidate &candidate : windows) {
        m_known.insert(candidate.window, Known{candidate.thumbnailId, candidate.title,
                                               candidate.icon});
    }
}

// Returns a null image for an empty size or a window that is not viewable. frame matters only to
// the synthetic pictures, where it moves the bar.
QImage WindowThumbnailEngine::still(ZadeWindowHandle window, const QSize &size,
                                    qint64 frame) const
{
    if (size.isEmpty()) {
        return QImage();
    }
    if (isTestWindow(window)) {
        return SyntheticPicture::render(size, window, frame)
            .convertToFormat(QImage::Format_ARGB32);
    }
    if (X11Windows::state(window) != X11Windows::State::Viewable) {
        return QImage();
    }
    return scaledGrab(QGuiApplication::primaryScreen(), WId(window), size);
}

QVector<WindowThumbnailEngine::Candidate> WindowThumbnailEngine::findWindows()
{
    QVector<Candidate> list;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        Candidate entry = desktop();
        entry.preview = scaledGrab(screen, 0, stillSize());
        list.append(entry);
    }
    const QVector<Candidate> windows = listWindows();
    // Notices from here on are about changes to what the caller now holds.
    remember(windows);
    {
        QMutexLocker lock(&m_mutex);
        // Tells the next poll() to compare with this list instead of merely recording its own.
        m_snapshotValid = true;
    }
    for (Candidate candidate : windows) {
        candidate.preview = still(candidate.window, stillSize(), 0);
        list.append(candidate);
    }
    return list;
}

// --- previews ---

bool WindowThumbnailEngine::registerPreview(ZadeWindowHandle destination, int thumbnailId,
                                            const QRect &dest, const QRect &clip)
{
    // A reverse look-up by value; 0 stands for an unknown id. An id outlives the hiding of its
    // window, so m_known is asked as well whether the window was in the latest list.
    const ZadeWindowHandle window = m_ids.key(thumbnailId, 0);
    if (thumbnailId == kDesktopThumbnailId || window == 0 || m_refused.contains(window)
        || !m_known.contains(window)) {
        return false;
    }
    // Finds only widgets of this process, so a foreign destination window is refused.
    QWidget *target = QWidget::find(WId(destination));
    if (!target) {
        return false;
    }
    // There is one preview per id. The old one goes only after all checks have passed, so a
    // refused call leaves it in place.
    unregisterPreview(thumbnailId);
    Registered registered;
    registered.preview = Preview{destination, dest, clip};
    registered.window = window;
    // As a child of the destination window the overlay is deleted with it, possibly before the
    // preview is unregistered.
    registered.overlay = new ThumbnailOverlay(target);
    registered.overlay->setPicture(still(window, dest.size(), 0));
    registered.overlay->place(dest, clip);
    m_registered.insert(thumbnailId, registered);
    updateTimers();
    return true;
}

// Grabs nothing: the overlay scales the picture it has to the new rectangle, and the next refresh
// fetches one for the new size.
bool WindowThumbnailEngine::updatePreview(int thumbnailId, const QRect &dest, const QRect &clip)
{
    auto it = m_registered.find(thumbnailId);
    if (it == m_registered.end()) {
        return false;
    }
    it->preview.dest = dest;
    it->preview.clip = clip;
    if (it->overlay) {
        it->overlay->place(dest, clip);
    }
    return true;
}

void WindowThumbnailEngine::unregisterPreview(int thumbnailId)
{
    // For an unknown id this is an empty entry whose overlay is null, so the delete does nothing.
    const Registered registered = m_registered.take(thumbnailId);
    delete registered.overlay.data();
    // Stops the refresh timer when the last preview has gone.
    updateTimers();
}

void WindowThumbnailEngine::refreshPreviews()
{
    for (auto it = m_registered.begin(); it != m_registered.end(); ++it) {
        if (!it->overlay) {
            continue;
        }
        const QImage picture = still(it->window, it->preview.dest.size(), ++it->frame);
        // A source that cannot be grabbed now, for example while minimised, keeps its last picture
        // on show.
        if (!picture.isNull()) {
            it->overlay->setPicture(picture);
        }
    }
}

int WindowThumbnailEngine::showSourceWindow(ZadeWindowHandle window, int show)
{
    if (show == 0) {
        return ZADE_CAPTURE_OK;
    }
    // Noted before the outcome is known, so requests that fail are in the record too.
    m_shown.append(window);
    // The desktop and test windows count as shown without asking the X server.
    if (window == 0 || isTestWindow(window) || window == X11Windows::rootWindow()) {
        return ZADE_CAPTURE_OK;
    }
    return X11Windows::activate(window) ? ZADE_CAPTURE_OK : ZADE_CAPTURE_ERROR_TARGET_NOT_FOUND;
}

// --- status notices ---

bool WindowThumbnailEngine::onCallbackThread() const
{
    QMutexLocker lock(&m_mutex);
    return m_thread && QThread::currentThread() == m_thread;
}

void WindowThumbnailEngine::stopAtProgramEnd()
{
    QThread *thread = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_callback = nullptr;
        m_userData = nullptr;
        // Notices already queued carry the old number, and deliver() drops them.
        ++m_generation;
        thread = m_thread;
    }
    if (!thread) {
        return;
    }
    // Waited for without m_mutex, which a running delivery may need, and only for a limited time.
    // m_thread stays set, so the destructor or a later clearing of the callback still deletes the
    // thread.
    if (!ProgramEnd::quitThread(thread, kProgramEndStopMs)) {
        qWarning("window thumbnails: the thread did not end at the program's end");
    }
}

void WindowThumbnailEngine::setStatusCallback(ZadeThumbnailStatusCallback callback,
                                              void *userData)
{
    const bool inCallback = onCallbackThread();
    // Waits for a callback that is running now; later ones see the new generation.
    std::unique_lock<std::mutex> delivering(m_deliveryMutex, std::defer_lock);
    // deliver() holds this mutex around the callback and std::mutex is not recursive, so locking
    // it from within a callback would deadlock.
    if (!inCallback) {
        delivering.lock();
    }
    QThread *finished = nullptr;
    QObject *finishedWorker = nullptr;
    int finishedEnd = 0;
    {
        QMutexLocker lock(&m_mutex);
        m_callback = callback;
        m_userData = callback ? userData : nullptr;
        // A notice queued under generation 4 finds 5 when it is delivered and is dropped, even if
        // the same function was registered again.
        ++m_generation;
        // A new listener learns the list by enumerating it; only later changes are news.
        m_snapshotValid = false;
        // Replacing one callback by another keeps the running thread.
        if (callback && !m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("window-thumbnails"));
            m_worker = new QObject;
            m_worker->moveToThread(m_thread);
            m_thread->start();
            m_programEnd
                = ProgramEnd::add(ProgramEnd::Step::StopThreads, [this] { stopAtProgramEnd(); });
        } else if (!callback && m_thread && !inCallback) {
            // A callback that clears itself does not get here, as a thread cannot wait for its own
            // end. The idle thread remains until a later clearing from another thread, or the
            // destructor.
            finished = m_thread;
            finishedWorker = m_worker;
            finishedEnd = std::exchange(m_programEnd, 0);
            m_thread = nullptr;
            m_worker = nullptr;
        }
    }
    if (delivering.owns_lock()) {
        delivering.unlock();
    }
    // Outside the locks: the program's end, which this waits for, takes one
    // and waits for a callback that takes the other.
    ProgramEnd::remove(finishedEnd);
    if (finished) {
        finished->quit();
        // A delivery already begun may still need both mutexes to return, so neither may be held
        // during this wait.
        finished->wait();
        delete finishedWorker;
        delete finished;
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Registration may come from any thread, but QTimer must be started and stopped on its
        // own, so other threads queue the update to the GUI thread.
        if (QThread::currentThread() == app->thread()) {
            updateTimers();
        } else {
            QMetaObject::invokeMethod(
                app, [this] { updateTimers(); }, Qt::QueuedConnection);
        }
    }
}

void WindowThumbnailEngine::ensureGuiContext()
{
    // Made at first use, not in a constructor, because the timers belong to the thread that
    // creates them. The first call must therefore come from the GUI thread.
    if (m_gui) {
        return;
    }
    m_gui = new QObject;
    m_pollTimer = new QTimer(m_gui);
    QObject::connect(m_pollTimer, &QTimer::timeout, m_gui, [this] { poll(); });
    m_previewTimer = new QTimer(m_gui);
    QObject::connect(m_previewTimer, &QTimer::timeout, m_gui, [this] { refreshPreviews(); });
}

void WindowThumbnailEngine::updateTimers()
{
    ensureGuiContext();
    bool polling = false;
    int pollMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        polling = m_callback != nullptr;
        pollMs = m_pollMs;
    }
    // A positive m_pollMs replaces both intervals; 0 selects the two defaults.
    const int statusInterval = pollMs > 0 ? pollMs : kStatusPollMs;
    const int previewInterval = pollMs > 0 ? pollMs : kPreviewRefreshMs;
    if (!polling) {
        m_pollTimer->stop();
    } else if (!m_pollTimer->isActive() || m_pollTimer->interval() != statusInterval) {
        // start() on a running timer begins the interval anew, so it is called only when something
        // changed; otherwise frequent calls could keep putting off the next poll.
        m_pollTimer->start(statusInterval);
    }
    if (m_registered.isEmpty()) {
        m_previewTimer->stop();
    } else if (!m_previewTimer->isActive() || m_previewTimer->interval() != previewInterval) {
        m_previewTimer->start(previewInterval);
    }
}

void WindowThumbnailEngine::poll()
{
    bool valid = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_callback) {
            return;
        }
        valid = m_snapshotValid;
        // Set before listing, so that a registration made meanwhile can clear it again and the
        // next poll starts afresh.
        m_snapshotValid = true;
    }
    const QVector<Candidate> current = listWindows();
    // The first poll after a registration without an enumeration since only records the list;
    // otherwise every open window would be announced as added.
    if (!valid) {
        remember(current);
        return;
    }
    QSet<ZadeWindowHandle> seen;
    for (Candidate candidate : current) {
        seen.insert(candidate.window);
        const auto known = m_known.constFind(candidate.window);
        if (known == m_known.constEnd()) {
            candidate.preview = still(candidate.window, stillSize(), 0);
            post(ZADE_THUMBNAIL_WINDOW_ADDED, candidate);
            continue;
        }
        if (known->title != candidate.title) {
            // Posted before any preview is taken, so a title notice has a null preview. If the
            // icon changed as well, a second notice follows.
            post(ZADE_THUMBNAIL_WINDOW_TITLE_CHANGED, candidate);
        }
        // QImage compares pixels, so an icon read anew with the same content causes no notice.
        if (known->icon != candidate.icon) {
            candidate.preview = still(candidate.window, stillSize(), 0);
            post(ZADE_THUMBNAIL_WINDOW_PICTURES_CHANGED, candidate);
        }
    }
    for (auto it = m_known.constBegin(); it != m_known.constEnd(); ++it) {
        if (seen.contains(it.key())) {
            continue;
        }
        Candidate gone;
        gone.window = it.key();
        gone.thumbnailId = it->thumbnailId;
        gone.title = it->title;
        // A hidden test window is still there; a removed one is gone.
        bool closed = false;
        // Taking the mark out as it is read makes it count for one closing only.
        if (m_removedTestWindows.remove(gone.window)) {
            closed = true;
        } else if (!m_testWindows.contains(gone.window)) {
            closed = X11Windows::state(gone.window) == X11Windows::State::Gone;
        }
        if (closed) {
            // Only closing gives up the id; should the handle turn up again, it gets a fresh
            // number.
            m_ids.remove(gone.window);
        }
        post(closed ? ZADE_THUMBNAIL_WINDOW_CLOSED : ZADE_THUMBNAIL_WINDOW_HIDDEN, gone);
    }
    // Must come last, as the loops above read the old snapshot.
    remember(current);
}

// Hands the notice to the worker thread with the generation it was made under. The candidate is
// captured by value, since the caller's copy is gone by the time it is delivered.
void WindowThumbnailEngine::post(int status, const Candidate &candidate)
{
    QObject *worker = nullptr;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_callback || !m_worker) {
            return;
        }
        worker = m_worker;
        generation = m_generation;
    }
    QMetaObject::invokeMethod(
        worker, [this, generation, status, candidate] { deliver(generation, status, candidate); },
        Qt::QueuedConnection);
}

void WindowThumbnailEngine::deliver(quint64 generation, int status, const Candidate &candidate)
{
    // Held until the callback has returned; this is what setStatusCallback() waits on to promise
    // that the earlier callback no longer runs.
    std::lock_guard<std::mutex> delivering(m_deliveryMutex);
    ZadeThumbnailStatusCallback callback = nullptr;
    void *userData = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation || !m_callback) {
            return;
        }
        // Copied out so that m_mutex is free during the call; the callback may itself register or
        // clear a callback, which locks it.
        callback = m_callback;
        userData = m_userData;
    }
    ZadeThumbnailWindow record;
    ZadeThumbnailPicture icon;
    ZadeThumbnailPicture preview;
    // These two images own the pixels the record points to, so the record is valid only until this
    // function returns.
    const QImage iconImage = candidate.icon.convertToFormat(QImage::Format_ARGB32);
    const QImage previewImage = candidate.preview.convertToFormat(QImage::Format_ARGB32);
    fillRecord(candidate, iconImage, previewImage, &record, &icon, &preview);
    callback(status, &record, userData);
}

// Copies the title but only points at the pixels: the images and both picture structs belong to
// the caller and must outlive the record.
void WindowThumbnailEngine::fillRecord(const Candidate &candidate, const QImage &icon,
                                       const QImage &preview, ZadeThumbnailWindow *record,
                                       ZadeThumbnailPicture *iconPicture,
                                       ZadeThumbnailPicture *previewPicture)
{
    record->thumbnailId = candidate.thumbnailId;
    record->window = candidate.window;
    record->isScreen = candidate.isScreen ? 1 : 0;
    // Cut at a character boundary so that the title stays valid UTF-8.
    const QByteArray title = candidate.title.toUtf8();
    // At most 255 bytes are kept, leaving room for the zero. In a 256-byte title ending in a
    // three-byte character, bytes 255 and 254 are continuation bytes, so the cut moves back to 253
    // and drops that character whole. A title that fits skips the loop.
    int length = qMin(title.size(), kZadeThumbnailTitleSize - 1);
    while (length > 0 && length < title.size() && (uchar(title.at(length)) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(record->title, title.constData(), size_t(length));
    record->title[length] = '\0';
    const auto picture = [](const QImage &image, ZadeThumbnailPicture *out) {
        // A missing picture becomes a null pointer in the record, not a picture of size 0.
        if (image.isNull() || image.format() != QImage::Format_ARGB32) {
            return static_cast<const ZadeThumbnailPicture *>(nullptr);
        }
        out->width = image.width();
        out->height = image.height();
        // constBits() does not detach, so the pointer leads into the image passed in and not into
        // a copy. Rows of 32-bit pixels need no padding, which makes them tightly packed.
        out->pixels = reinterpret_cast<const uint32_t *>(image.constBits());
        return static_cast<const ZadeThumbnailPicture *>(out);
    };
    record->icon = picture(icon, iconPicture);
    record->preview = picture(preview, previewPicture);
}

// --- test hooks ---

void WindowThumbnailEngine::addTestWindow(ZadeWindowHandle window, const QString &title,
                                          const QImage &icon)
{
    // Adding a known window again keeps its place in the order, replaces title and icon, and shows
    // it if it was hidden.
    if (!m_testWindows.contains(window)) {
        m_testOrder.append(window);
    }
    // Otherwise a later hiding would be reported as a closing.
    m_removedTestWindows.remove(window);
    m_testWindows.insert(window, TestWindow{title, icon, false});
}

void WindowThumbnailEngine::setTestWindowTitle(ZadeWindowHandle window, const QString &title)
{
    if (m_testWindows.contains(window)) {
        m_testWindows[window].title = title;
    }
}

void WindowThumbnailEngine::setTestWindowIcon(ZadeWindowHandle window, const QImage &icon)
{
    if (m_testWindows.contains(window)) {
        m_testWindows[window].icon = icon;
    }
}

void WindowThumbnailEngine::hideTestWindow(ZadeWindowHandle window)
{
    if (m_testWindows.contains(window)) {
        // The window stays in m_testWindows, from which poll() concludes that it is hidden, not
        // closed.
        m_testWindows[window].hidden = true;
    }
}

void WindowThumbnailEngine::removeTestWindow(ZadeWindowHandle window)
{
    if (m_testWindows.remove(window) > 0) {
        m_testOrder.removeAll(window);
        // The mark lets poll() report a closing without asking the X server about a handle that is
        // no real window.
        m_removedTestWindows.insert(window);
    }
}

void WindowThumbnailEngine::clearTestWindows()
{
    for (ZadeWindowHandle window : qAsConst(m_testOrder)) {
        m_removedTestWindows.insert(window);
    }
    m_testWindows.clear();
    m_testOrder.clear();
}

// Looked at only when a preview is registered; one already registered stays.
void WindowThumbnailEngine::setRegistrationRefused(ZadeWindowHandle window, bool refused)
{
    if (refused) {
        m_refused.insert(window);
    } else {
        m_refused.remove(window);
    }
}

void WindowThumbnailEngine::setPollInterval(int ms)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pollMs = qMax(0, ms);
    }
    // Without timers there is nothing to adjust yet; they pick up the value when they are made.
    if (m_gui) {
        updateTimers();
    }
}

QMap<int, WindowThumbnailEngine::Preview> WindowThumbnailEngine::previews() const
{
    QMap<int, Preview> previews;
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it) {
        previews.insert(it.key(), it->preview);
    }
    return previews;
}

bool WindowThumbnailEngine::hasStatusCallback() const
{
    QMutexLocker lock(&m_mutex);
    return m_callback != nullptr;
}

int WindowThumbnailEngine::thumbnailIdOf(ZadeWindowHandle window) const
{
    // Unlike idFor() this assigns nothing: 0 means that the window has no id.
    return m_ids.value(window, 0);
}

QList<ZadeWindowHandle> WindowThumbnailEngine::shownWindows() const
{
    return m_shown;
}

QWidget *WindowThumbnailEngine::overlay(int thumbnailId) const
{
    // Null for an id without a preview.
    return m_registered.value(thumbnailId).overlay.data();
}
