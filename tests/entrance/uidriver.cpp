// A test driver loaded into the real client program through Qt's testability
// hook (QT_LOAD_TESTABILITY=1, the library "qttestability" found on
// LD_LIBRARY_PATH). It listens on the local socket that TALMIRE_UI_DRIVER
// names and answers one JSON object per line:
//
//   {"cmd":"windows"}                        → {"ok":true,"windows":["EntranceContainer",…]}
//   {"cmd":"visible","name":N[,"in":S]}      → {"ok":true,"value":true|false}
//   {"cmd":"text"|"enabled"|"checked","name":N[,"in":S]}
//   {"cmd":"type","name":N,"text":T[,"in":S]} types T into a line edit (cleared first)
//   {"cmd":"click","name":N[,"in":S]}        clicks, after the answer (a click may
//                                            open a modal box)
//   {"cmd":"grab","path":P}                  saves the screen as a PNG
//   {"cmd":"quit"}                           ends the event loop
//   {"cmd":"window","name":C}                → {"ok":true,"id":X11 id,"x","y","w","h"}
//                                            of the visible top-level window of class C
//   {"cmd":"select","name":N,"text":T}       picks the combo box entry T
//   {"cmd":"key","name":N,"key":"Return"}    sends the key to the widget
//   {"cmd":"hover","name":N}                 the mouse moves to the widget's middle
//                                            and enters it
//   {"cmd":"menu","text":T}                  clicks the entry T of the open menu
//   {"cmd":"items","name":N}                 → {"ok":true,"items":[…]}: the display
//                                            texts of an item view's rows
//   {"cmd":"rect","name":N}                  → {"ok":true,"x","y","w","h","window",
//                                            "wx","wy","exposed"}: where the widget is
//                                            on the screen and in its window (X11 id),
//                                            and whether that window is mapped and
//                                            drawn, for a click through the X server
//   {"cmd":"menurect","text":T}              → the same for the entry T of the open menu
//
// A request's "seq", if it has one, comes back in its answer.
//
// N is an object name; S is the object name or class name of an ancestor,
// for names that several windows use. Instead of a name, "class" finds by
// class name. "with" narrows to widgets that show the text W themselves or in
// a child (a button's or label's text), for rows and buttons without names.
// Only visible widgets are found. "type" also fills text edits.
#include "base/localsocketaddress.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>
#include <QWindow>

namespace {

bool hasAncestor(const QWidget *widget, const QString &scope)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == scope || QLatin1String(w->metaObject()->className()) == scope) {
            return true;
        }
    }
    return false;
}

QString widgetText(QWidget *widget)
{
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        return line->text();
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        return label->text();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        return button->text();
    }
    if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        return edit->toPlainText();
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        return combo->currentText();
    }
    return QString();
}

// Whether the widget or one of its visible children shows the text.
bool showsText(QWidget *widget, const QString &text)
{
    if (widgetText(widget).contains(text)) {
        return true;
    }
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->isVisible() && widgetText(child).contains(text)) {
            return true;
        }
    }
    return false;
}

QWidget *findWidget(const QJsonObject &request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    const QString className = request.value(QStringLiteral("class")).toString();
    const QString scope = request.value(QStringLiteral("in")).toString();
    const QString with = request.value(QStringLiteral("with")).toString();
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        const bool named
            = name.isEmpty() ? !className.isEmpty()
                                   && QLatin1String(widget->metaObject()->className()) == className
                             : widget->objectName() == name;
        if (named && widget->isVisible() && (scope.isEmpty() || hasAncestor(widget, scope))
            && (with.isEmpty() || showsText(widget, with))) {
            return widget;
        }
    }
    return nullptr;
}

// The entry of an open menu that shows the text: its own text, or for an
// entry drawn by a widget, a label of that widget.
QAction *menuEntry(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            return action;
        }
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            if (QWidget *item = widgetAction->defaultWidget(); item && showsText(item, text)) {
                return action;
            }
        }
    }
    return nullptr;
}

class UiDriver : public QObject
{
public:
    explicit UiDriver(const QString &path)
        : m_address(path)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_address.isValid()) {
            qWarning("ui driver: cannot listen on %s", qPrintable(m_address.errorString()));
            return;
        }
        QLocalServer::removeServer(m_address.name());
        if (!m_server.listen(m_address.name())) {
            qWarning("ui driver: cannot listen on %s",
                     qPrintable(m_address.explain(path + QStringLiteral(": ")
                                                  + m_server.errorString())));
            return;
        }
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

private:
    void read(QLocalSocket *socket)
    {
        while (socket->canReadLine()) {
            const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
            QJsonObject answer = handle(request);
            // The client tells a late answer from the one it waits for.
            if (request.contains(QStringLiteral("seq"))) {
                answer.insert(QStringLiteral("seq"), request.value(QStringLiteral("seq")));
            }
            socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    QJsonObject handle(const QJsonObject &request)
    {
        const QString cmd = request.value(QStringLiteral("cmd")).toString();
        QJsonObject answer{{QStringLiteral("ok"), true}};
        if (cmd == QLatin1String("windows")) {
            QJsonArray windows;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible()) {
                    windows.append(QLatin1String(widget->metaObject()->className()));
                }
            }
            answer.insert(QStringLiteral("windows"), windows);
            return answer;
        }
        if (cmd == QLatin1String("grab")) {
            QScreen *screen = QGuiApplication::primaryScreen();
            const bool saved
                = screen
                  && screen->grabWindow(0).save(request.value(QStringLiteral("path")).toString());
            answer.insert(QStringLiteral("ok"), saved);
            return answer;
        }
        if (cmd == QLatin1String("quit")) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return answer;
        }
        if (cmd == QLatin1String("window")) {
            return window(request.value(QStringLiteral("name")).toString());
        }
        if (cmd == QLatin1String("menu")) {
            return clickMenuEntry(request.value(QStringLiteral("text")).toString());
        }
        if (cmd == QLatin1String("menurect")) {
            return menuEntryRect(request.value(QStringLiteral("text")).toString());
        }
        QWidget *widget = findWidget(request);
        if (cmd == QLatin1String("visible")) {
            answer.insert(QStringLiteral("value"), widget != nullptr);
            return answer;
        }
        if (!widget) {
            return QJsonObject{{QStringLiteral("ok"), false},
                               {QStringLiteral("error"), QStringLiteral("no such widget")}};
        }
        if (cmd == QLatin1String("rect")) {
            return screenRect(widget, widget->rect());
        }
        if (cmd == QLatin1String("text")) {
            answer.insert(QStringLiteral("value"), widgetText(widget));
        } else if (cmd == QLatin1String("enabled")) {
            answer.insert(QStringLiteral("value"), widget->isEnabled());
        } else if (cmd == QLatin1String("checked")) {
            auto *button = qobject_cast<QAbstractButton *>(widget);
            answer.insert(QStringLiteral("value"), button && button->isChecked());
        } else if (cmd == QLatin1String("type")) {
            auto *line = qobject_cast<QLineEdit *>(widget);
            auto *edit = qobject_cast<QTextEdit *>(widget);
            if (line) {
                line->clear();
            } else if (edit) {
                edit->clear();
            } else {
                answer.insert(QStringLiteral("ok"), false);
                return answer;
            }
            widget->setFocus();
            QTest::keyClicks(widget, request.value(QStringLiteral("text")).toString());
        } else if (cmd == QLatin1String("items")) {
            auto *view = qobject_cast<QAbstractItemView *>(widget);
            QAbstractItemModel *model = view ? view->model() : nullptr;
            if (!model) {
                answer.insert(QStringLiteral("ok"), false);
                return answer;
            }
            QJsonArray items;
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                items.append(model->index(row, 0, view->rootIndex()).data().toString());
            }
            answer.insert(QStringLiteral("items"), items);
        } else if (cmd == QLatin1String("key")) {
            const QString key = request.value(QStringLiteral("key")).toString();
            const Qt::Key code = key == QLatin1String("Return")   ? Qt::Key_Return
                                 : key == QLatin1String("Escape") ? Qt::Key_Escape
                                                                  : Qt::Key_unknown;
            if (code == Qt::Key_unknown) {
                answer.insert(QStringLiteral("ok"), false);
                return answer;
            }
            widget->setFocus();
            QTest::keyClick(widget, code);
        } else if (cmd == QLatin1String("select")) {
            auto *combo = qobject_cast<QComboBox *>(widget);
            const int index
                = combo ? combo->findText(request.value(QStringLiteral("text")).toString(),
                                          Qt::MatchContains)
                        : -1;
            if (index < 0) {
                answer.insert(QStringLiteral("ok"), false);
                return answer;
            }
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        } else if (cmd == QLatin1String("hover")) {
            const QPoint centre = widget->rect().center();
            const QPoint target = widget->mapToGlobal(centre);
            // A real move also where the pointer already is, which Qt does not
            // move: what shows on a move (a meeting's toolbar) and hid again
            // shows at the next hover.
            if (QCursor::pos() == target) {
                QCursor::setPos(target + QPoint(1, 0));
            }
            QCursor::setPos(target);
            QEnterEvent enter(centre, widget->mapTo(widget->window(), centre),
                              widget->mapToGlobal(centre));
            QCoreApplication::sendEvent(widget, &enter);
            QTest::mouseMove(widget, centre);
        } else if (cmd == QLatin1String("click")) {
            QPointer<QWidget> target = widget;
            QTimer::singleShot(0, this, [target] {
                if (target) {
                    QTest::mouseClick(target.data(), Qt::LeftButton);
                }
            });
        } else {
            answer.insert(QStringLiteral("ok"), false);
        }
        return answer;
    }

    static QJsonObject window(const QString &className)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *widget : windows) {
            if (widget->isVisible()
                && QLatin1String(widget->metaObject()->className()) == className) {
                const QRect frame = widget->geometry();
                return QJsonObject{{QStringLiteral("ok"), true},
                                   {QStringLiteral("id"), QString::number(widget->winId())},
                                   {QStringLiteral("x"), frame.x()},
                                   {QStringLiteral("y"), frame.y()},
                                   {QStringLiteral("w"), frame.width()},
                                   {QStringLiteral("h"), frame.height()},
                                   {QStringLiteral("minimized"), widget->isMinimized()}};
            }
        }
        return QJsonObject{{QStringLiteral("ok"), false},
                           {QStringLiteral("error"), QStringLiteral("no such window")}};
    }

    // Also where the rectangle lies in its window, and the window's X11 id: a
    // window manager may have moved the window before this program heard of it.
    static QJsonObject screenRect(QWidget *widget, const QRect &local)
    {
        const QRect global(widget->mapToGlobal(local.topLeft()), local.size());
        QWidget *top = widget->window();
        const QPoint inWindow = widget->mapTo(top, local.topLeft());
        QWindow *window = top->windowHandle();
        return QJsonObject{{QStringLiteral("ok"), true},
                           {QStringLiteral("x"), global.x()},
                           {QStringLiteral("y"), global.y()},
                           {QStringLiteral("w"), global.width()},
                           {QStringLiteral("h"), global.height()},
                           {QStringLiteral("window"), QString::number(top->winId())},
                           {QStringLiteral("wx"), inWindow.x()},
                           {QStringLiteral("wy"), inWindow.y()},
                           {QStringLiteral("exposed"), window && window->isExposed()}};
    }

    static QJsonObject menuEntryRect(const QString &text)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *action = menu ? menuEntry(menu, text) : nullptr;
        if (!action) {
            return QJsonObject{{QStringLiteral("ok"), false},
                               {QStringLiteral("error"), QStringLiteral("no such menu entry")}};
        }
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        if (widgetAction && widgetAction->defaultWidget()) {
            QWidget *item = widgetAction->defaultWidget();
            return screenRect(item, item->rect());
        }
        return screenRect(menu, menu->actionGeometry(action));
    }

    QJsonObject clickMenuEntry(const QString &text)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *action = menu ? menuEntry(menu, text) : nullptr;
        if (!action) {
            return QJsonObject{{QStringLiteral("ok"), false},
                               {QStringLiteral("error"), QStringLiteral("no such menu entry")}};
        }
        // After the answer: the entry may open a modal window.
        QPointer<QMenu> guardedMenu = menu;
        QPointer<QAction> guardedAction = action;
        QTimer::singleShot(0, this, [guardedMenu, guardedAction] {
            if (!guardedMenu || !guardedAction) {
                return;
            }
            auto *widgetAction = qobject_cast<QWidgetAction *>(guardedAction.data());
            if (widgetAction && widgetAction->defaultWidget()) {
                QTest::mouseClick(widgetAction->defaultWidget(), Qt::LeftButton);
                return;
            }
            const QPoint at = guardedMenu->actionGeometry(guardedAction).center();
            QTest::mouseMove(guardedMenu, at);
            QTest::mouseClick(guardedMenu, Qt::LeftButton, Qt::NoModifier, at);
        });
        return QJsonObject{{QStringLiteral("ok"), true}};
    }

    // Declared first, so that it outlives the server that listens through it.
    LocalSocketAddress m_address;
    QLocalServer m_server;
};

} // namespace

extern "C" Q_DECL_EXPORT void qt_testability_init()
{
    const QString name = qEnvironmentVariable("TALMIRE_UI_DRIVER");
    // The programs this one starts (the share helper) inherit its
    // environment: loaded there too, the driver would take the socket over.
    qunsetenv("TALMIRE_UI_DRIVER");
    qunsetenv("QT_LOAD_TESTABILITY");
    if (!name.isEmpty()) {
        new UiDriver(name);
    }
}
