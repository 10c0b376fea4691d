// Windows taken away for good: they close as on the user's close and are
// deleted, also those that only hide or refuse; a window whose own dialog or
// menu runs its loop is hidden at once, the loop answered, and the window
// deleted only once the code below that loop has run on.
#include "widgets/windowretirer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

class Window : public QWidget
{
    Q_OBJECT

public:
    explicit Window(int *closeEvents)
        : m_closeEvents(closeEvents)
        , m_inner(new QWidget(this))
    {
        resize(200, 100);
    }

    bool refuseClose = false;

    // What the code below the loop found when the loop had returned.
    struct AfterLoop
    {
        bool returned = false;
        bool windowThere = false;
        bool windowHidden = false;
    };

    // Runs a dialog or a menu of one of its widgets, as a page's file dialog
    // or a row's menu would, and looks at its window once the loop returns.
    void runOwnLoop(bool menu, AfterLoop *after)
    {
        QPointer<Window> self = this;
        if (menu) {
            QMenu popup(m_inner);
            popup.addAction(QStringLiteral("entry"));
            popup.exec(mapToGlobal(QPoint(10, 10)));
        } else {
            QDialog dialog(m_inner);
            dialog.exec();
        }
        after->returned = true;
        after->windowThere = !self.isNull();
        after->windowHidden = self && !self->isVisible();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++*m_closeEvents;
        if (refuseClose) {
            event->ignore();
        }
    }

private:
    int *m_closeEvents;
    QWidget *m_inner;
};

} // namespace

class tst_WindowRetirer : public QObject
{
    Q_OBJECT

private slots:
    void closedAndDeleted_data();
    void closedAndDeleted();
    void waitsForItsOwnLoop_data();
    void waitsForItsOwnLoop();
};

void tst_WindowRetirer::closedAndDeleted_data()
{
    QTest::addColumn<bool>("deleteOnClose");
    QTest::addColumn<bool>("refuse");
    QTest::newRow("deletes itself when closed") << true << false;
    QTest::newRow("only hides when closed") << false << false;
    QTest::newRow("refuses to close") << true << true;
}

void tst_WindowRetirer::closedAndDeleted()
{
    QFETCH(bool, deleteOnClose);
    QFETCH(bool, refuse);
    int closeEvents = 0;
    QPointer<Window> window = new Window(&closeEvents);
    window->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    window->refuseClose = refuse;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    WindowRetirer::retire(window);
    QCOMPARE(closeEvents, 1);
    QVERIFY(window && window->isHidden());
    QTRY_VERIFY(!window);
    WindowRetirer::retire(nullptr);
}

void tst_WindowRetirer::waitsForItsOwnLoop_data()
{
    QTest::addColumn<bool>("menu");
    QTest::newRow("a dialog of its own") << false;
    QTest::newRow("a menu of its own") << true;
}

// The owner ends from a timer while the loop runs (a push ending the meeting
// under the settings dialog's file dialog, say).
void tst_WindowRetirer::waitsForItsOwnLoop()
{
    QFETCH(bool, menu);
    int closeEvents = 0;
    QPointer<Window> window = new Window(&closeEvents);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    bool hiddenAtOnce = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *loop
            = menu ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (!loop || !loop->isVisible()) {
            return;
        }
        poll.stop();
        WindowRetirer::retire(window);
        hiddenAtOnce = window && window->isHidden() && !loop->isVisible();
    });
    poll.start();

    Window::AfterLoop after;
    window->runOwnLoop(menu, &after);
    QVERIFY(after.returned);
    QVERIFY(hiddenAtOnce);
    QVERIFY(after.windowThere);
    QVERIFY(after.windowHidden);
    QTRY_VERIFY(!window);
    QCOMPARE(closeEvents, 1);
}

QTEST_MAIN(tst_WindowRetirer)
#include "tst_windowretirer.moc"
