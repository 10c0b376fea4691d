#include "windowretirer.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Qt tells nobody whether a menu or dialog runs in exec(). But exec() shows
// its window and then enters its loop, so the first turn of an event loop
// after the showing runs one level deeper than the showing; popup(), open()
// and a combo box's list come back to the loop they were shown from.
class LoopWatch : public QObject
{
public:
    enum class Loop { Unknown, None, Own };

    struct Showing
    {
        int level = 0; // the thread's loop level at the showing
        Loop loop = Loop::Unknown;
        quint64 serial = 0;
    };

    using QObject::QObject;

    // The latest showing of window; nullptr when none was seen.
    const Showing *showing(const QWidget *window) const
    {
        const auto it = m_showings.constFind(window);
        return it == m_showings.constEnd() ? nullptr : &it.value();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A spontaneous showing (a window restored by the window system)
        // may come from inside the window's own loop: only the showing by
        // the program counts.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && (widget->windowType() == Qt::Popup || widget->isModal())) {
                noteShowing(widget);
            }
        }
        return false;
    }

private:
    void noteShowing(const QWidget *window)
    {
        if (!m_showings.contains(window)) {
            connect(window, &QObject::destroyed, this,
                    [this, window] { m_showings.remove(window); });
        }
        const quint64 serial = ++m_serial;
        m_showings.insert(window, {loopLevel(), Loop::Unknown, serial});
        // Queued: it runs at the next turn of whichever loop comes first.
        QTimer::singleShot(0, this, [this, window, serial] {
            const auto it = m_showings.find(window);
            if (it != m_showings.end() && it->serial == serial) {
                it->loop = loopLevel() > it->level ? Loop::Own : Loop::None;
            }
        });
    }

    QHash<const QWidget *, Showing> m_showings;
    quint64 m_serial = 0;
};

QPointer<LoopWatch> &loopWatch()
{
    static QPointer<LoopWatch> watch;
    return watch;
}

// Every showing has to be seen, so the watch is there from the application's
// start on.
void installLoopWatch()
{
    QCoreApplication *app = QCoreApplication::instance();
    auto *watch = new LoopWatch(app);
    app->installEventFilter(watch);
    loopWatch() = watch;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installLoopWatch)

namespace {

bool standsOn(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == window) {
            return true;
        }
    }
    return false;
}

// The loop level the thread must fall below before nothing of popup's own
// loop is left on the stack: level + 1 when no loop of popup runs below this
// call.
int levelBelowOwnLoop(const QWidget *popup, int level)
{
    const LoopWatch *watch = loopWatch();
    const LoopWatch::Showing *showing = watch ? watch->showing(popup) : nullptr;
    // Never seen shown (the watch sees every showing): taken to run the
    // innermost loop, if one runs.
    const int shownAt = showing ? showing->level : std::max(level - 1, 0);
    // A loop it entered after its showing runs below this call only when the
    // level is deeper than the showing's; one that came back to its caller's
    // loop holds nothing, whatever other loop runs now.
    if (level <= shownAt || (showing && showing->loop == LoopWatch::Loop::None)) {
        return level + 1;
    }
    return shownAt + 1;
}

// The shown popup or modal window standing on window (not the window itself)
// that was shown last; nullptr when there is none. Not only the active ones:
// a modal box of other code, shown inside the loop of the window's dialog,
// is the active modal widget while that dialog still runs under it.
QWidget *innermostOwnPopup(const QWidget *window)
{
    const LoopWatch *watch = loopWatch();
    QWidget *innermost = nullptr;
    quint64 innermostSerial = 0;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        if (candidate == window || !candidate->isVisible()
            || (candidate->windowType() != Qt::Popup && !candidate->isModal())
            || !standsOn(candidate, window)) {
            continue;
        }
        const LoopWatch::Showing *showing = watch ? watch->showing(candidate) : nullptr;
        // Never seen shown: taken to be the innermost, as for its loop.
        const quint64 serial = showing ? showing->serial : std::numeric_limits<quint64>::max();
        if (!innermost || serial > innermostSerial) {
            innermost = candidate;
            innermostSerial = serial;
        }
    }
    return innermost;
}

// Rejects the modal dialogs and closes the popups that stand on window (not
// the window itself), until none is left or the window is gone; those of
// other code are left alone. Returns the loop level the thread must fall
// below before the window can go: below the outermost loop that one of them
// runs under this call, or level + 1 when none does.
int answerOwnPopups(const QPointer<QWidget> &window, int level)
{
    int below = level + 1;
    // Innermost first: a dialog opened by another dialog ends before it.
    while (window) {
        QWidget *popup = innermostOwnPopup(window);
        if (!popup) {
            return below;
        }
        below = std::min(below, levelBelowOwnLoop(popup, level));
        // What its rejection runs may delete it.
        const QPointer<QWidget> guard = popup;
        if (auto *dialog = qobject_cast<QDialog *>(popup)) {
            dialog->reject();
        } else if (auto *menu = qobject_cast<QMenu *>(popup)) {
            menu->close();
        } else {
            popup->close();
        }
        if (guard && guard->isVisible()) {
            // It would not go; nothing else can be done for it.
            guard->hide();
        }
    }
    return below;
}

void finish(QWidget *window)
{
    const bool deletesItself = window->testAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> guard = window;
    const bool closed = window->close();
    if (guard && (!closed || !deletesItself)) {
        guard->hide();
        guard->deleteLater();
    }
}

void finishAfterLoops(const QPointer<QWidget> &window, int belowLevel, int waitedMs)
{
    QTimer::singleShot(WindowRetirer::kUnwindPollMs, window, [window, belowLevel, waitedMs] {
        if (!window) {
            return;
        }
        if (loopLevel() < belowLevel) {
            finish(window);
            return;
        }
        if (waitedMs >= WindowRetirer::kUnwindWaitLimitMs) {
            qWarning() << "WindowRetirer:" << window->metaObject()->className()
                       << "stays hidden: a loop of its own did not return";
            return;
        }
        finishAfterLoops(window, belowLevel, waitedMs + WindowRetirer::kUnwindPollMs);
    });
}

} // namespace

void WindowRetirer::retire(QWidget *window)
{
    if (!window) {
        return;
    }
    const QPointer<QWidget> guard = window;
    const int belowLevel = answerOwnPopups(guard, loopLevel());
    if (!guard) {
        return; // what the answers ran took it away already
    }
    if (loopLevel() < belowLevel) {
        finish(window);
        return;
    }
    window->hide();
    finishAfterLoops(window, belowLevel, 0);
}
