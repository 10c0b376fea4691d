#include "windowretirer.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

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

// Rejects the modal dialogs and closes the menus that stand on window (not the
// window itself); each runs a loop of its own with the window's code below
// it. Returns how many were answered.
int answerOwnLoops(QWidget *window)
{
    int answered = 0;
    // Innermost first: a dialog opened by another dialog ends before it.
    for (;;) {
        QWidget *loop = nullptr;
        for (QWidget *candidate :
             {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
            if (candidate && candidate != window && standsOn(candidate, window)) {
                loop = candidate;
                break;
            }
        }
        if (!loop) {
            return answered;
        }
        ++answered;
        if (auto *dialog = qobject_cast<QDialog *>(loop)) {
            dialog->reject();
        } else if (auto *menu = qobject_cast<QMenu *>(loop)) {
            menu->close();
        } else {
            loop->close();
        }
        if (loop->isVisible()) {
            // It would not go; nothing else can be done for it.
            loop->hide();
        }
    }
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
        if (QThread::currentThread()->loopLevel() < belowLevel) {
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
    const int level = QThread::currentThread()->loopLevel();
    const int loops = answerOwnLoops(window);
    if (loops == 0) {
        finish(window);
        return;
    }
    window->hide();
    // Its own loops are the innermost ones: the window goes once the level
    // is below the outermost of them.
    finishAfterLoops(window, level - loops + 1, 0);
}
