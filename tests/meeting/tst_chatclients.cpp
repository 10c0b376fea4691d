// Three real clients in one room of the development server, each with its own
// chat panel: a message to everybody reaches all three, a private one reaches
// only its two ends, and a rejoin's second history adds no entry twice.

#include "meetingclient.h"
#include "queuedspy.h"

#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/customcolorplaceholdertextedit.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 10000;

// The entries as a reader sees them, without the time line:
// "sender said to addressee: text".
QStringList entries(const ChatMessageWidget &panel)
{
    QStringList texts;
    QStandardItemModel *model = panel.messageModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        QTextDocument document;
        document.setHtml(model->item(row)->text());
        QString text = document.toPlainText();
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        texts << lines.value(0) + QStringLiteral(": ") + lines.value(2);
    }
    return texts;
}

int rowOf(const ChatMessageWidget &panel, uint32_t id)
{
    QStandardItemModel *model = panel.recipientModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->data(ChatMessageWidget::kPeerIdRole).toUInt() == id) {
            return row;
        }
    }
    return -1;
}

} // namespace

class tst_ChatClients : public QObject
{
    Q_OBJECT

private slots:
    void exchange();

private:
    // Types the text into the panel's input as a user would and presses Return.
    void type(ChatMessageWidget &panel, const QString &text);
};

void tst_ChatClients::type(ChatMessageWidget &panel, const QString &text)
{
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    panel.input()->setFocus();
    QTRY_VERIFY(panel.input()->hasFocus());
    QTest::keyClicks(panel.input(), text);
    QTest::keyClick(panel.input(), Qt::Key_Return);
}

void tst_ChatClients::exchange()
{
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);

    MeetingClient a;
    MeetingClient b;
    MeetingClient c;
    QVERIFY(a.join(roomnum, QStringLiteral("Ann")));
    QVERIFY(b.join(roomnum, QStringLiteral("Bob")));
    QVERIFY(c.join(roomnum, QStringLiteral("Cy")));
    QueuedSpy bHistory(static_cast<IMessageService *>(b.messages),
                       &IMessageService::sigMessageInit);

    ChatMessageWidget panelA(a.kernel().kernel(), nullptr);
    ChatMessageWidget panelB(b.kernel().kernel(), nullptr);
    ChatMessageWidget panelC(c.kernel().kernel(), nullptr);
    for (ChatMessageWidget *panel : {&panelA, &panelB, &panelC}) {
        panel->show();
    }
    QTRY_VERIFY_WITH_TIMEOUT(bHistory.count() >= 1, kWaitMs);
    // Everybody else can be chosen; the others joined before B's panel existed.
    QTRY_VERIFY(rowOf(panelB, a.id()) > 0 && rowOf(panelB, c.id()) > 0);
    QCOMPARE(rowOf(panelB, b.id()), -1);

    const QStringList toAll{QStringLiteral("Ann said to All users: hello <b>all</b>")};
    type(panelA, QStringLiteral("hello <b>all</b>"));
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelA), toAll, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelB), toAll, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelC), toAll, kWaitMs);

    // Bob to Ann alone.
    panelB.recipientBox()->setCurrentIndex(rowOf(panelB, a.id()));
    type(panelB, QStringLiteral("just for you"));
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelA),
                              toAll + QStringList{QStringLiteral("Bob said to Me: just for you")},
                              kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelB),
                              toAll + QStringList{QStringLiteral("Bob said to Ann: just for you")},
                              kWaitMs);
    // Pushes reach a client in order: once Cy has the next message to
    // everybody, the private one would have come before it.
    type(panelA, QStringLiteral("last"));
    const QString last = QStringLiteral("Ann said to All users: last");
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelC), toAll + QStringList{last}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelB).size(), 3, kWaitMs);

    // Bob's link drops and he rejoins: the history comes again, nothing twice.
    const QStringList bobBefore = entries(panelB);
    b.call([&] { b.room->setReconnectTimings(100, 10000); });
    DevServer &server = fixture.server();
    WsSession *session = server.sessionOfPeer(b.id());
    QVERIFY(session);
    const int histories = bHistory.count();
    server.dropConnection(session->id);
    QTRY_VERIFY_WITH_TIMEOUT(bHistory.count() > histories, kWaitMs);
    QCOMPARE(bHistory.at(bHistory.count() - 1).at(1).value<QList<Message>>().size(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(entries(panelB), bobBefore);

    // And Bob's next message arrives once everywhere.
    panelB.recipientBox()->setCurrentIndex(0);
    type(panelB, QStringLiteral("back"));
    const QString back = QStringLiteral("Bob said to All users: back");
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelB), bobBefore + QStringList{back}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(panelC), toAll + (QStringList{last, back}), kWaitMs);
}

QTEST_MAIN(tst_ChatClients)

#include "tst_chatclients.moc"
