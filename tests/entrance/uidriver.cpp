// A test driver loaded into the real client program through Qt's testability
// hook (QT_LOAD_TESTABILITY=1, the library "qttestability" found on
// LD_LIBRARY_PATH). It listens on the local socket that TALMIRE_UI_DRIVER
// names and answers one JSON object per line:
//
//   {"cmd":"windows"}                        → {"ok":true,"windows":["EntranceContainer",…]}
//   {"cmd":"visible","name":N[,"in":S]}      → {"ok":true,"value":true|false}
//   {"cmd":"text"|"enabled","name":N[,"in":S]}
//   {"cmd":"type","name":N,"text":T[,"in":S]} types T into a line edit (cleared first)
//   {"cmd":"click","name":N[,"in":S]}        clicks, after the answer (a click may
//                                            open a modal box)
//   {"cmd":"grab","path":P}                  saves the screen as a PNG
//   {"cmd":"quit"}                           ends the event loop
//
// N is an object name; S is the object name or class name of an ancestor,
// for names that several windows use. Only visible widgets are found.
#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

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

QWidget *findWidget(const QJsonObject &request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    const QString scope = request.value(QStringLiteral("in")).toString();
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (widget->objectName() == name && widget->isVisible()
            && (scope.isEmpty() || hasAncestor(widget, scope))) {
            return widget;
        }
    }
    return nullptr;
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
    return QString();
}

class UiDriver : public QObject
{
public:
    explicit UiDriver(const QString &name)
    {
        QLocalServer::removeServer(name);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(name)) {
            qWarning("ui driver: cannot listen on %s", qPrintable(name));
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
        QWidget *widget = findWidget(request);
        if (cmd == QLatin1String("visible")) {
            answer.insert(QStringLiteral("value"), widget != nullptr);
            return answer;
        }
        if (!widget) {
            return QJsonObject{{QStringLiteral("ok"), false},
                               {QStringLiteral("error"), QStringLiteral("no such widget")}};
        }
        if (cmd == QLatin1String("text")) {
            answer.insert(QStringLiteral("value"), widgetText(widget));
        } else if (cmd == QLatin1String("enabled")) {
            answer.insert(QStringLiteral("value"), widget->isEnabled());
        } else if (cmd == QLatin1String("type")) {
            auto *line = qobject_cast<QLineEdit *>(widget);
            if (!line) {
                answer.insert(QStringLiteral("ok"), false);
                return answer;
            }
            line->clear();
            line->setFocus();
            QTest::keyClicks(line, request.value(QStringLiteral("text")).toString());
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

    QLocalServer m_server;
};

} // namespace

extern "C" Q_DECL_EXPORT void qt_testability_init()
{
    const QString name = qEnvironmentVariable("TALMIRE_UI_DRIVER");
    if (!name.isEmpty()) {
        new UiDriver(name);
    }
}
