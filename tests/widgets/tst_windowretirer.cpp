// Windows taken away for good: they close as on the user's close and are
// deleted, also those that only hide or refuse; a window whose own dialog or
// menu runs its loop is hidden at once, the loop answered, and the window
// deleted only once the code below that loop has run on, also when a window
// of other code runs its loop above it (left open). Popups of its own that
// run no loop (its combo box's list, a popup() menu, an open() dialog) are
// closed and never waited for.
#include "widgets/windowretirer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

class Window : public QWidget
{
    Q_OBJECT

public:
    // Popups of its widgets that return to their caller's loop.
    enum class Popup { ComboList, PopupMenu, OpenDialog };
    Q_ENUM(Popup)
    // What runs inside a dialog of its own.
    enum class InDialog { ComboList, MenuLoop };
    Q_ENUM(InDialog)

    explicit Window(int *closeEvents)
        : m_closeEvents(closeEvents)
        , m_inner(new QWidget(this))
        , m_combo(new QComboBox(m_inner))
        , m_menu(new QMenu(m_inner))
        , m_dialog(new QDialog(m_inner))
    {
        resize(200, 100);
        m_combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        m_menu->addAction(QStringLiteral("entry"));
    }

    bool refuseClose = false;

    // Opens that popup and hands it out; the caller's loop runs on.
    QWidget *openWithoutLoop(Popup popup)
    {
        switch (popup) {
        case Popup::ComboList:
            m_combo->showPopup();
            return m_combo->view()->window();
        case Popup::PopupMenu:
            m_menu->popup(mapToGlobal(QPoint(10, 10)));
            return m_menu;
        case Popup::OpenDialog:
            m_dialog->open();
            return m_dialog;
        }
        return nullptr;
    }

    // What the code below the loop found when the loop had returned.
    struct AfterLoop
    {
        bool returned = false;
        bool windowThere = false;
        bool windowHidden = false;
    };

    // Runs a dialog or a menu of one of its widgets, as a page's file dialog
    // or a row's menu would, and looks at its window once the loop returns.
    // On the heap: a window deleted under the loop shows in after, not as a
    // double deletion.
    void runOwnLoop(bool menu, AfterLoop *after)
    {
        QPointer<Window> self = this;
        if (menu) {
            QPointer<QMenu> popup = new QMenu(m_inner);
            popup->addAction(QStringLiteral("entry"));
            popup->exec(mapToGlobal(QPoint(10, 10)));
            delete popup.data();
        } else {
            QPointer<QDialog> dialog = new QDialog(m_inner);
            dialog->exec();
            delete dialog.data();
        }
        after->returned = true;
        after->windowThere = !self.isNull();
        after->windowHidden = self && !self->isVisible();
    }

    // Runs a dialog of its own, in which the dialog's combo box list opens or
    // a menu runs a loop of its own too.
    void runDialogWith(InDialog inside, AfterLoop *after)
    {
        QPointer<Window> self = this;
        QDialog dialog(m_inner);
        auto *combo = new QComboBox(&dialog);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        bool menuReturned = false;
        QTimer::singleShot(0, &dialog, [&] {
            if (inside == InDialog::ComboList) {
                combo->showPopup();
                return;
            }
            QMenu menu(&dialog);
            menu.addAction(QStringLiteral("entry"));
            menu.exec(dialog.mapToGlobal(QPoint(10, 10)));
            menuReturned = self && dialog.isHidden();
        });
        dialog.exec();
        after->returned = inside == InDialog::ComboList || menuReturned;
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
    QComboBox *m_combo;
    QMenu *m_menu;
    QDialog *m_dialog;
};

// A shown window that deletes itself on close, as the program's windows do.
Window *shownWindow(int *closeEvents)
{
    auto *window = new Window(closeEvents);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

} // namespace

class tst_WindowRetirer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void closedAndDeleted_data();
    void closedAndDeleted();
    void waitsForItsOwnLoop_data();
    void waitsForItsOwnLoop();
    void waitsOnlyForLoopsThatRun_data();
    void waitsOnlyForLoopsThatRun();
    void closesPopupsWithoutALoop_data();
    void closesPopupsWithoutALoop();
    void waitsForItsDialogUnderAForeignLoop_data();
    void waitsForItsDialogUnderAForeignLoop();
};

void tst_WindowRetirer::cleanup()
{
    // A window that a failed row left waiting must not go during a later row.
    QList<QPointer<QWidget>> left;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<Window *>(window)) {
            left << window;
        }
    }
    for (const QPointer<QWidget> &window : qAsConst(left)) {
        delete window.data();
    }
}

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
    QPointer<Window> window = shownWindow(&closeEvents);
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

void tst_WindowRetirer::waitsOnlyForLoopsThatRun_data()
{
    QTest::addColumn<Window::InDialog>("inside");
    QTest::newRow("the list of its dialog's combo box open") << Window::InDialog::ComboList;
    QTest::newRow("a menu run from its dialog") << Window::InDialog::MenuLoop;
}

// Only the dialog's loop and the menu's hold the window's code on the stack;
// the list inside the dialog adds none to wait for.
void tst_WindowRetirer::waitsOnlyForLoopsThatRun()
{
    QFETCH(Window::InDialog, inside);
    int closeEvents = 0;
    QPointer<Window> window = shownWindow(&closeEvents);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    bool hiddenAtOnce = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup || !popup->isVisible()) {
            return;
        }
        poll.stop();
        WindowRetirer::retire(window);
        hiddenAtOnce = window && window->isHidden() && !popup->isVisible()
                       && !QApplication::activeModalWidget();
    });
    poll.start();

    Window::AfterLoop after;
    window->runDialogWith(inside, &after);
    QVERIFY(after.returned);
    QVERIFY(hiddenAtOnce);
    QVERIFY(after.windowThere);
    QVERIFY(after.windowHidden);
    QTRY_VERIFY(!window);
    QCOMPARE(closeEvents, 1);
}

void tst_WindowRetirer::closesPopupsWithoutALoop_data()
{
    QTest::addColumn<Window::Popup>("popup");
    QTest::addColumn<bool>("underOtherLoop");
    const QList<QPair<const char *, Window::Popup>> popups{
        {"its combo box's list", Window::Popup::ComboList},
        {"a popup() menu of its own", Window::Popup::PopupMenu},
        {"an open() dialog of its own", Window::Popup::OpenDialog},
    };
    for (const auto &popup : popups) {
        QTest::addRow("%s", popup.first) << popup.second << false;
        QTest::addRow("%s, ended inside a loop of other code", popup.first) << popup.second << true;
    }
}

// As in the running program: the user opens the popup from the program's
// loop, which runs on; a later event of that loop (or of a loop that other
// code runs inside it) ends the window's owner. The window goes while that
// loop still runs.
void tst_WindowRetirer::closesPopupsWithoutALoop()
{
    QFETCH(Window::Popup, popup);
    QFETCH(bool, underOtherLoop);
    int closeEvents = 0;
    QPointer<Window> window = shownWindow(&closeEvents);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QEventLoop program;
    QPointer<QWidget> opened;
    bool openAtTheEnd = false;
    bool closedAtOnce = false;
    bool goneInTheLoop = false;
    auto end = [&] {
        openAtTheEnd = opened && opened->isVisible();
        WindowRetirer::retire(window);
        closedAtOnce = opened && !opened->isVisible();
        goneInTheLoop = QTest::qWaitFor([&] { return window.isNull(); });
    };
    QTimer::singleShot(0, &program, [&] {
        opened = window->openWithoutLoop(popup);
        // Queued behind the first turn of a loop after the opening.
        QTimer::singleShot(0, &program, [&] {
            if (underOtherLoop) {
                QEventLoop other;
                QTimer::singleShot(0, &other, [&] {
                    end();
                    other.quit();
                });
                other.exec();
            } else {
                end();
            }
            program.quit();
        });
    });
    program.exec();

    QVERIFY(openAtTheEnd);
    QVERIFY(closedAtOnce);
    QVERIFY(goneInTheLoop);
    QVERIFY(!opened);
    QCOMPARE(closeEvents, 1);
}

void tst_WindowRetirer::waitsForItsDialogUnderAForeignLoop_data()
{
    QTest::addColumn<bool>("foreignMenu");
    QTest::newRow("a parentless modal dialog") << false;
    QTest::newRow("a parentless menu") << true;
}

// While the window's dialog runs its loop, another part of the program asks
// something in a window of its own that does not stand on the window, and
// the owner ends from inside that loop. That window is not the retired one's
// to close: it stays until its own code answers it. The window's dialog is
// still on the stack below it, so the window goes only once that dialog's
// loop has returned.
void tst_WindowRetirer::waitsForItsDialogUnderAForeignLoop()
{
    QFETCH(bool, foreignMenu);
    int closeEvents = 0;
    QPointer<Window> window = shownWindow(&closeEvents);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    bool hiddenAtOnce = false;
    bool foreignLeftOpen = false;
    bool thereWhenForeignReturned = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        poll.stop();
        QDialog foreignDialog;
        QMenu foreignPopup;
        foreignPopup.addAction(QStringLiteral("entry"));
        QWidget *foreign = foreignMenu ? static_cast<QWidget *>(&foreignPopup) : &foreignDialog;
        // At the first turn of the foreign loop; its code answers it after.
        QTimer::singleShot(0, foreign, [&] {
            WindowRetirer::retire(window);
            hiddenAtOnce = window && window->isHidden() && dialog && !dialog->isVisible();
            foreignLeftOpen = foreign->isVisible();
            foreign->close();
        });
        if (foreignMenu) {
            foreignPopup.exec(QPoint(10, 10));
        } else {
            foreignDialog.exec();
        }
        thereWhenForeignReturned = !window.isNull();
    });
    poll.start();

    Window::AfterLoop after;
    window->runOwnLoop(false, &after);
    QVERIFY(after.returned);
    QVERIFY(thereWhenForeignReturned);
    QVERIFY(after.windowThere);
    QVERIFY(after.windowHidden);
    QVERIFY(hiddenAtOnce);
    QVERIFY(foreignLeftOpen);
    QTRY_VERIFY(!window);
    QCOMPARE(closeEvents, 1);
}

QTEST_MAIN(tst_WindowRetirer)
#include "tst_windowretirer.moc"
