// The chat panel on the shared fake services: recipients, entries from the
// history and from pushes (each message once), sending through the message
// service, the input's keys and hint, the chat permission and the look.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "meetingclient.h"
#include "screenshot.h"
#include "testslowdown.h"

#include "base/textutils.h"
#include "config/quserconfig.h"
#include "meeting/panels/chatmessagehtml.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/customcolorplaceholdertextedit.h"
#include "services/messageservice.h"
#include "widgets/stoast.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kSelf = 7;
constexpr uint32_t kAnn = 3;
constexpr uint32_t kBob = 9;

Message message(int id, const QString &title, uint32_t topeer = 0,
                const QString &nickname = QStringLiteral("Ann"))
{
    Message m;
    m.id = id;
    m.title = title;
    m.nickname = nickname;
    m.inputtime = QStringLiteral("2026-12-14 10:05:00");
    m.topeer = topeer;
    return m;
}

// The entries as a reader sees them: each entry's lines joined by " | ".
QStringList entryTexts(const ChatMessageWidget &panel)
{
    QStringList texts;
    QStandardItemModel *model = panel.messageModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        QTextDocument document;
        document.setHtml(model->item(row)->text());
        QString text = document.toPlainText().trimmed();
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        texts << text.split(QLatin1Char('\n')).join(QStringLiteral(" | "));
    }
    return texts;
}

// Messages are taken in at once and put into the list at the next turns of
// the event loop.
bool settled(const ChatMessageWidget &panel)
{
    return QTest::qWaitFor([&] { return panel.pendingEntries() == 0; });
}

// One entry as a reader sees it, lines ending in "\n".
QString entryText(const ChatMessageWidget &panel, int row)
{
    QTextDocument document;
    document.setHtml(panel.messageModel()->item(row)->text());
    QString text = document.toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// The message id of every entry, top to bottom.
QList<int> shownIds(const ChatMessageWidget &panel)
{
    QList<int> ids;
    QStandardItemModel *model = panel.messageModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        ids << model->item(row)->data(ChatMessageWidget::kMessageIdRole).toInt();
    }
    return ids;
}

QList<int> idRange(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id) {
        ids << id;
    }
    return ids;
}

QList<int> idsOf(const QList<Message> &messages)
{
    QList<int> ids;
    for (const Message &m : messages) {
        ids << m.id;
    }
    return ids;
}

// Ends the program when what runs in its scope has not returned in time: a
// loop on the GUI thread that never ends fails the test instead of hanging it.
class Deadline
{
public:
    explicit Deadline(int ms)
        : m_thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; })) {
                qFatal("Deadline: still running after %d ms", ms);
            }
        })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the rest exists
};

// "name:id" for every recipient row.
QStringList recipientRows(const ChatMessageWidget &panel)
{
    QStringList rows;
    QStandardItemModel *model = panel.recipientModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << QStringLiteral("%1:%2").arg(
            model->item(row)->text(),
            model->item(row)->data(ChatMessageWidget::kPeerIdRole).toString());
    }
    return rows;
}

} // namespace

class tst_ChatMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void asksForHistoryOnce();
    void recipients_data();
    void recipients();
    void privateLabelFollowsSelection();
    void chosenRecipientLeaves_data();
    void chosenRecipientLeaves();
    void refusedSendKeepsTheText_data();
    void refusedSendKeepsTheText();
    void entries_data();
    void entries();
    void historyAgainAddsOnlyNew();
    void pushes();
    void burst_data();
    void burst();
    void historyAfterPushes_data();
    void historyAfterPushes();
    void keptMessagesWhateverTheHistory_data();
    void keptMessagesWhateverTheHistory();
    void keptMessagesAfterAServerFault_data();
    void keptMessagesAfterAServerFault();
    void quietlyLeftRoomLeavesNoMessages();
    void insertionTakesEachIdOnce_data();
    void insertionTakesEachIdOnce();
    void longTextIsCut_data();
    void longTextIsCut();
    void goneWithFocusInInput();
    void send_data();
    void send();
    void hint();
    void hintIsNeverSent();
    void permission();
    void floatModeAndMenu();
    void emoticonsAndWrapping();
    void chinese();
    void screenshots_data();
    void screenshots();

private:
    // Types into the focused input of a shown panel.
    void focusInput(ChatMessageWidget &panel);
    QList<QVariantList> sent();

    std::unique_ptr<FakeServices> m_fakes;
};

void tst_ChatMessageWidget::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

void tst_ChatMessageWidget::cleanupTestCase()
{
    m_fakes.reset();
}

void tst_ChatMessageWidget::init()
{
    m_fakes->resetFakes();
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"));
    m_fakes->room()->setPeer(kAnn, QStringLiteral("Ann"));
    m_fakes->room()->setPeer(kBob, QStringLiteral("Bob"));
}

void tst_ChatMessageWidget::focusInput(ChatMessageWidget &panel)
{
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    panel.input()->setFocus();
    QTRY_VERIFY(panel.input()->hasFocus());
}

QList<QVariantList> tst_ChatMessageWidget::sent()
{
    m_fakes->flush();
    return m_fakes->message()->calls(QStringLiteral("sendTo"));
}

void tst_ChatMessageWidget::asksForHistoryOnce()
{
    m_fakes->message()->setMessages({message(1, QStringLiteral("hello"))});
    m_fakes->message()->setReply(QStringLiteral("getHistory"), 0);
    ChatMessageWidget panel;
    // The kept copy shows the message before the history answers: wait for
    // the request itself, and for what it brings.
    QVERIFY(m_fakes->flush());
    QVERIFY(settled(panel));
    QCOMPARE(entryTexts(panel).size(), 1);
    QCOMPARE(m_fakes->message()->count(QStringLiteral("getHistory")), 1);
    // Through the kernel thread, not a direct call from the window.
    QVERIFY(m_fakes->message()->lastCall(QStringLiteral("getHistory")).onOwnThread);
}

void tst_ChatMessageWidget::recipients_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");

    const QString start = QStringLiteral("All users:0,Ann:3,Bob:9");
    QTest::newRow("start: everybody, then the peers, not the own user")
        << QStringList() << start.split(',');
    QTest::newRow("join appends") << QStringList{"join 12 Cy"} << (start + ",Cy:12").split(',');
    QTest::newRow("own join is not listed") << QStringList{"join 7 Self"} << start.split(',');
    QTest::newRow("twice joined is listed twice, one leave removes the first")
        << QStringList{"join 3 Ann2", "leave 3 Ann"}
        << QStringLiteral("All users:0,Bob:9,Ann2:3").split(',');
    QTest::newRow("update renames") << QStringList{"update 9 Robert"}
                                    << QStringLiteral("All users:0,Ann:3,Robert:9").split(',');
    QTest::newRow("unknown leave and update change nothing")
        << QStringList{"leave 55 X", "update 56 Y"} << start.split(',');
    QTest::newRow("a leave of id 0 keeps everybody")
        << QStringList{"leave 0 X"} << start.split(',');
}

void tst_ChatMessageWidget::recipients()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    ChatMessageWidget panel;
    for (const QString &step : steps) {
        const QStringList parts = step.split(' ');
        const PeerInfo peer = FakeRoomService::makePeer(parts.at(1).toUInt(), parts.at(2));
        m_fakes->room()->emitOnKernel([&](FakeRoomService *s) {
            if (parts.at(0) == QLatin1String("join")) {
                emit s->sigPeerJoin(peer);
            } else if (parts.at(0) == QLatin1String("leave")) {
                emit s->sigPeerLeave(peer);
            } else {
                emit s->sigPeerUpdate(peer);
            }
        });
    }
    m_fakes->flush();
    QCOMPARE(recipientRows(panel), rows);
    QCOMPARE(panel.recipientBox()->currentIndex(), 0);
    QVERIFY(panel.privateLabel()->isHidden());
}

void tst_ChatMessageWidget::privateLabelFollowsSelection()
{
    ChatMessageWidget panel;
    QComboBox *box = panel.recipientBox();
    box->setCurrentIndex(2);
    QVERIFY(!panel.privateLabel()->isHidden());
    box->setCurrentIndex(0);
    QVERIFY(panel.privateLabel()->isHidden());

    // The chosen recipient leaves: nobody is chosen, nothing is private.
    box->setCurrentIndex(2);
    m_fakes->room()->emitOnKernel([](FakeRoomService *s) {
        emit s->sigPeerLeave(FakeRoomService::makePeer(kBob, QStringLiteral("Bob")));
    });
    m_fakes->flush();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentIndex(), -1);
    QVERIFY(panel.privateLabel()->isHidden());
    box->setCurrentIndex(1);
    QVERIFY(!panel.privateLabel()->isHidden());
}

void tst_ChatMessageWidget::chosenRecipientLeaves_data()
{
    QTest::addColumn<int>("chosenRow");
    QTest::addColumn<uint32_t>("leaver");
    QTest::addColumn<QList<QVariantList>>("calls");

    using Calls = QList<QVariantList>;
    QTest::newRow("the chosen recipient leaves: nothing is sent") << 2 << kBob << Calls();
    QTest::newRow("somebody else leaves") << 2 << kAnn << Calls{{"psst", kBob}};
    QTest::newRow("everybody chosen, somebody leaves") << 0 << kBob << Calls{{"psst", 0u}};
}

// A private text never goes to somebody the user did not choose: when the
// chosen recipient leaves, the text waits for a new choice.
void tst_ChatMessageWidget::chosenRecipientLeaves()
{
    QFETCH(int, chosenRow);
    QFETCH(uint32_t, leaver);
    QFETCH(QList<QVariantList>, calls);

    ChatMessageWidget panel;
    panel.recipientBox()->setCurrentIndex(chosenRow);
    focusInput(panel);
    QTest::keyClicks(panel.input(), QStringLiteral("psst"));
    const PeerInfo peer = m_fakes->room()->getPeer(leaver);
    m_fakes->room()->removePeer(leaver);
    m_fakes->room()->emitOnKernel([peer](FakeRoomService *s) { emit s->sigPeerLeave(peer); });
    m_fakes->flush();
    SToast::instance()->setMessageVDuration(QStringLiteral("before"));
    QTest::keyClick(panel.input(), Qt::Key_Return);
    QCOMPARE(sent(), calls);
    if (!calls.isEmpty()) {
        QCOMPARE(panel.input()->toPlainText(), QString());
        return;
    }
    // Kept, and the user is told why.
    QCOMPARE(panel.input()->toPlainText(), QStringLiteral("psst"));
    QCOMPARE(SToast::instance()->message(), QStringLiteral("Bob has left, choose who to send to"));
    QCOMPARE(panel.recipientBox()->placeholderText(), SToast::instance()->message());

    // Choosing again sends it.
    panel.recipientBox()->setCurrentIndex(1);
    QTest::keyClick(panel.input(), Qt::Key_Return);
    QCOMPARE(sent(), (QList<QVariantList>{{"psst", kAnn}}));
}

void tst_ChatMessageWidget::refusedSendKeepsTheText_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("left");

    QTest::newRow("the input is empty again") << QString() << "not yet";
    QTest::newRow("the user typed on") << "more"
                                       << "not yet\nmore";
    QTest::newRow("the host closed the chat meanwhile")
        << "closed"
        << "The host has closed member text discussion";
}

// A text that the server refuses comes back into the input, and the user is told.
void tst_ChatMessageWidget::refusedSendKeepsTheText()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, left);

    ChatMessageWidget panel;
    focusInput(panel);
    QTest::keyClicks(panel.input(), QStringLiteral("not yet"));
    QTest::keyClick(panel.input(), Qt::Key_Return);
    QCOMPARE(sent(), (QList<QVariantList>{{"not yet", 0u}}));
    QCOMPARE(panel.input()->toPlainText(), QString());
    if (meanwhile == QLatin1String("closed")) {
        panel.enableSendMessage(false);
    } else {
        QTest::keyClicks(panel.input(), meanwhile);
    }

    SToast::instance()->setMessageVDuration(QStringLiteral("before"));
    m_fakes->message()->emitOnKernel([](FakeMessageService *s) {
        emit s->sigSendMessageRefused(2010, QStringLiteral("not yet"), 0);
    });
    m_fakes->flush();
    QCOMPARE(panel.input()->toPlainText(), left);
    QCOMPARE(SToast::instance()->message(), QStringLiteral("The message could not be sent"));
}

void tst_ChatMessageWidget::entries_data()
{
    QTest::addColumn<uint32_t>("topeer");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("text");

    QTest::newRow("to everybody") << 0u << "Ann"
                                  << "Ann said to All users | 2026-12-14 10:05:00 | hi";
    QTest::newRow("to me") << kSelf << "Ann"
                           << "Ann said to Me | 2026-12-14 10:05:00 | hi";
    QTest::newRow("from me to a present peer") << kBob << "Self"
                                               << "Self said to Bob | 2026-12-14 10:05:00 | hi";
    QTest::newRow("to a peer who is gone") << 55u << "Ann" << QString();
    QTest::newRow("markup in the name")
        << 0u << "<b>Ann</b>"
        << "<b>Ann</b> said to All users | 2026-12-14 10:05:00 | hi";
}

void tst_ChatMessageWidget::entries()
{
    QFETCH(uint32_t, topeer);
    QFETCH(QString, nickname);
    QFETCH(QString, text);
    for (bool pushed : {false, true}) {
        ChatMessageWidget panel;
        const Message m = message(1, QStringLiteral("hi"), topeer, nickname);
        if (pushed) {
            panel.recvMessage(m);
        } else {
            panel.onMsgHistory(0, {m});
        }
        QVERIFY(settled(panel));
        QCOMPARE(entryTexts(panel), text.isEmpty() ? QStringList() : QStringList{text});
        if (!text.isEmpty()) {
            QStandardItem *item = panel.messageModel()->item(0);
            QVERIFY(!item->isEnabled());
            QVERIFY(!item->isSelectable());
            QCOMPARE(item->foreground().color(), QColor(255, 255, 255, 255));
        }
    }
}

void tst_ChatMessageWidget::historyAgainAddsOnlyNew()
{
    ChatMessageWidget panel;
    const QList<Message> first{message(1, QStringLiteral("one")),
                               message(2, QStringLiteral("two"))};
    m_fakes->message()->emitOnKernel(
        [&](FakeMessageService *s) { emit s->sigMessageInit(0, first); });
    QTRY_COMPARE(entryTexts(panel).size(), 2);

    // After a rejoin the service hands out its whole list again, one more in it.
    const QList<Message> again = first + QList<Message>{message(3, QStringLiteral("three"))};
    m_fakes->message()->emitOnKernel(
        [&](FakeMessageService *s) { emit s->sigMessageInit(0, again); });
    QTRY_COMPARE(entryTexts(panel).size(), 3);
    m_fakes->flush();
    QStringList last;
    for (const QString &entry : entryTexts(panel)) {
        last << entry.section(QStringLiteral(" | "), 2);
    }
    QCOMPARE(last, (QStringList{"one", "two", "three"}));

    // A refused history adds nothing.
    panel.onMsgHistory(1004, {message(4, QStringLiteral("four"))});
    QCOMPARE(entryTexts(panel).size(), 3);
}

void tst_ChatMessageWidget::pushes()
{
    ChatMessageWidget panel;
    panel.resize(panel.width(), 200);
    panel.show();
    QSignalSpy news(&panel, &ChatMessageWidget::sigReceiveMsgs);
    for (int id = 1; id <= 30; ++id) {
        panel.recvMessage(message(id, QStringLiteral("line %1").arg(id)));
    }
    QCOMPARE(news.count(), 30);
    QScrollBar *bar = panel.messageView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // Scrolled up, a new message brings the list back to the bottom.
    bar->setValue(0);
    panel.recvMessage(message(31, QStringLiteral("new")));
    QTRY_COMPARE(bar->value(), bar->maximum());

    // To someone who left: counted as news, not shown.
    panel.recvMessage(message(32, QStringLiteral("lost"), 55));
    QCOMPARE(news.count(), 32);
    QVERIFY(settled(panel));
    QCOMPARE(entryTexts(panel).size(), 31);

    // A message shown already is no news.
    panel.recvMessage(message(31, QStringLiteral("new")));
    QCOMPARE(news.count(), 32);
    QCOMPARE(entryTexts(panel).size(), 31);
}

void tst_ChatMessageWidget::burst_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<uint32_t>("topeer");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("sender");

    for (const int count : {1, 100, 5000}) {
        const QByteArray n = QByteArray::number(count);
        QTest::newRow(n + " to all") << count << 0u << "Ann"
                                     << "Ann said to All users";
        QTest::newRow(n + " private") << count << kSelf << "Ann"
                                      << "Ann said to Me";
        QTest::newRow(n + " own") << count << kBob << "Self"
                                  << "Self said to Bob";
    }
}

// A burst of pushes from the kernel thread: each is news once, all are shown,
// in their order, and the list ends at the newest.
void tst_ChatMessageWidget::burst()
{
    QFETCH(int, count);
    QFETCH(uint32_t, topeer);
    QFETCH(QString, nickname);
    QFETCH(QString, sender);
    ChatMessageWidget panel;
    panel.resize(panel.width(), 400);
    panel.show();
    QSignalSpy news(&panel, &ChatMessageWidget::sigReceiveMsgs);
    m_fakes->message()->emitOnKernel([&](FakeMessageService *s) {
        for (int id = 1; id <= count; ++id) {
            emit s->sigNewMessage(
                message(id, QStringLiteral("message %1").arg(id), topeer, nickname));
        }
    });
    m_fakes->flush();
    QCOMPARE(news.count(), count);

    QStandardItemModel *model = panel.messageModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), count, 30000);
    QVERIFY(settled(panel));
    QCOMPARE(model->rowCount(), count);
    for (int row = 0; row < count; ++row) {
        if (!model->item(row)->text().contains(QStringLiteral(">message %1<").arg(row + 1))) {
            QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(row).arg(model->item(row)->text())));
        }
    }
    const QString time = QStringLiteral("\n2026-12-14 10:05:00\n");
    QCOMPARE(entryText(panel, 0), sender + time + QStringLiteral("message 1\n"));
    QCOMPARE(entryText(panel, count - 1),
             sender + time + QStringLiteral("message %1\n").arg(count));
    QScrollBar *bar = panel.messageView()->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QRect newest = panel.messageView()->visualRect(model->index(count - 1, 0));
    QVERIFY(panel.messageView()->viewport()->rect().contains(newest));
    QCOMPARE(news.count(), count);
}

void tst_ChatMessageWidget::historyAfterPushes_data()
{
    QTest::addColumn<QString>("panelIs");
    QTest::addColumn<int>("older");
    QTest::addColumn<int>("pushed");

    for (const QString panelIs : {"shown", "opened after both", "created after both"}) {
        QTest::newRow(qPrintable(panelIs + ", a few")) << panelIs << 3 << 2;
        QTest::newRow(qPrintable(panelIs + ", many")) << panelIs << 3000 << 300;
    }
}

// The pushes that come while the history is on its way are shown first; the
// history, with them and the room's older messages, comes after. The list is
// in id order all the same, each message once, and it ends at the newest.
void tst_ChatMessageWidget::historyAfterPushes()
{
    QFETCH(QString, panelIs);
    QFETCH(int, older);
    QFETCH(int, pushed);
    const int count = older + pushed;
    QList<Message> history;
    for (int id = 1; id <= count; ++id) {
        history << message(id, QStringLiteral("message %1").arg(id));
    }

    std::unique_ptr<ChatMessageWidget> panel;
    const auto createPanel = [&] {
        panel = std::make_unique<ChatMessageWidget>();
        panel->resize(panel->width(), 400);
    };
    if (panelIs == QLatin1String("created after both")) {
        // The service holds what the pushes and the history brought; the new
        // panel asks for it.
        m_fakes->message()->setMessages(history);
        m_fakes->message()->setReply(QStringLiteral("getHistory"), 0);
        createPanel();
    } else {
        createPanel();
        panel->setVisible(panelIs == QLatin1String("shown"));
        m_fakes->message()->emitOnKernel([&](FakeMessageService *s) {
            for (int id = older + 1; id <= count; ++id) {
                emit s->sigNewMessage(history.at(id - 1));
            }
        });
        m_fakes->flush();
        QVERIFY(settled(*panel));
        QCOMPARE(panel->messageModel()->rowCount(), pushed);
        m_fakes->message()->emitOnKernel(
            [&](FakeMessageService *s) { emit s->sigMessageInit(0, history); });
    }
    m_fakes->flush();
    QVERIFY(settled(*panel));
    panel->show();

    QStandardItemModel *model = panel->messageModel();
    QCOMPARE(model->rowCount(), count);
    for (int row = 0; row < count; ++row) {
        if (!model->item(row)->text().contains(QStringLiteral(">message %1<").arg(row + 1))) {
            QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(row).arg(model->item(row)->text())));
        }
    }
    QListView *view = panel->messageView();
    QScrollBar *bar = view->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(model->index(count - 1, 0))));
}

void tst_ChatMessageWidget::keptMessagesWhateverTheHistory_data()
{
    // "list": the server's list, made after two of the later pushes; "no list",
    // "null list", "refused": answers that are no history; "transport": the
    // request fails in the Client, which calls no callback of the service;
    // "none": no answer yet.
    QTest::addColumn<QString>("answer");

    for (const char *answer : {"list", "no list", "null list", "refused", "transport", "none"}) {
        QTest::newRow(answer) << answer;
    }
}

// The real service keeps the join's history and a stream of pushes before the
// panel exists; more pushes come while the panel's own history is on its way.
// However that history ends, the panel shows every kept message once, in id
// order.
void tst_ChatMessageWidget::keptMessagesWhateverTheHistory()
{
    QFETCH(QString, answer);
    constexpr int kJoined = 5;
    constexpr int kBefore = 600;
    constexpr int kAfter = 40;
    constexpr int kAll = kJoined + kBefore + kAfter;

    FakeKernel<IMessageService, MessageService> kernel;
    FakeClient *client = kernel.client();
    const auto push = [client](int id) {
        client->fire<SysPushEvent>(json{
            {"type", "MSG_TEXT_CREATED"},
            {"message", json{{"id", id}, {"title", "m"}, {"nickname", "Ann"}, {"topeer", 0}}}});
    };
    const auto history = [](int last) {
        json msgs = json::array();
        for (int id = 1; id <= last; ++id) {
            msgs.push_back(json{{"id", id}, {"title", "m"}, {"nickname", "Ann"}, {"topeer", 0}});
        }
        return json{{"errcode", 0}, {"msgs", msgs}};
    };
    client->fireBiz(EventType::RoomJoined, 0);
    QCOMPARE(client->requestCount(), 1);
    client->answer(0, history(kJoined));
    for (int id = kJoined + 1; id <= kJoined + kBefore; ++id) {
        push(id);
    }
    QCOMPARE(kernel.service()->messages().size(), kJoined + kBefore);

    ChatMessageWidget panel(kernel.kernel(), nullptr);
    QTRY_COMPARE(client->requestCount(), 2);
    for (int id = kJoined + kBefore + 1; id <= kAll; ++id) {
        push(id);
    }
    if (answer == QLatin1String("list")) {
        client->answer(1, history(kJoined + kBefore + 2));
    } else if (answer == QLatin1String("no list")) {
        client->answer(1, json{{"errcode", 0}});
    } else if (answer == QLatin1String("null list")) {
        client->answer(1, json{{"errcode", 0}, {"msgs", nullptr}});
    } else if (answer == QLatin1String("refused")) {
        client->answer(1, json{{"errcode", 1004}, {"msgs", json::array()}});
    } else if (answer == QLatin1String("transport")) {
        client->fail(1, QNetworkReply::RemoteHostClosedError, QStringLiteral("closed"));
    }
    QCOMPARE(idsOf(kernel.service()->messages()), idRange(1, kAll));
    // Whatever the kernel thread still sends is on its way.
    kernel.call([] {});
    QTRY_COMPARE(shownIds(panel).size(), kAll);
    QVERIFY(settled(panel));
    QCOMPARE(shownIds(panel), idRange(1, kAll));
}

void tst_ChatMessageWidget::keptMessagesAfterAServerFault_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("HTTP error") << int(HttpFaultKind::Status);
    QTest::newRow("closed in the middle of the answer") << int(HttpFaultKind::CloseMidBody);
}

// Through the real Client: B's service keeps A's messages from before B's
// panel existed, and the panel's history request fails on the wire.
void tst_ChatMessageWidget::keptMessagesAfterAServerFault()
{
    QFETCH(int, fault);
    constexpr int kSent = 30;
    const int waitMs = TestSlowdown::scaled(10000);

    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);
    MeetingClient a;
    MeetingClient b;
    Collector<uint32_t, QList<Message>> joinHistory(b.messages, &IMessageService::sigMessageInit);
    QVERIFY(a.join(roomnum, QStringLiteral("Ann")));
    QVERIFY(b.join(roomnum, QStringLiteral("Bob")));
    // The join's own history is in, so the panel's request is the next one.
    QTRY_COMPARE_WITH_TIMEOUT(joinHistory.count(), 1, waitMs);
    a.call([&] {
        for (int i = 0; i < kSent; ++i) {
            a.messages->send(QStringLiteral("before %1").arg(i));
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(b.messages->messages().size(), kSent, waitMs);

    const QString path = QStringLiteral("/api/rtc/msgHistory");
    HttpServer &http = fixture.server().http();
    const int asked = http.requestCount(path);
    HttpFault failure;
    failure.kind = HttpFaultKind(fault);
    failure.count = 1;
    http.setFault(path, failure);
    Collector<uint32_t, QString> networkErrors(b.kernel().client(), &IClient::sigNetWorkErr);

    ChatMessageWidget panel(b.kernel().kernel(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(networkErrors.count(), 1, waitMs);
    QCOMPARE(http.requestCount(path), asked + 1);
    const QList<int> kept = idsOf(b.messages->messages());
    QCOMPARE(kept.size(), kSent);
    QTRY_COMPARE(shownIds(panel), kept);

    // Pushes go on as before.
    a.call([&] { a.messages->send(QStringLiteral("after")); });
    QTRY_COMPARE_WITH_TIMEOUT(b.messages->messages().size(), kSent + 1, waitMs);
    QTRY_COMPARE(shownIds(panel), idsOf(b.messages->messages()));
}

// A join given up at a sign-out and admitted all the same is left at once,
// unseen by the windows; what was pushed to it meanwhile goes with its room.
// The next meeting's panel, made before that meeting's history comes, shows
// only the next room's messages.
void tst_ChatMessageWidget::quietlyLeftRoomLeavesNoMessages()
{
    const int waitMs = TestSlowdown::scaled(10000);
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    DevServer &server = fixture.server();
    const QString givenUpRoom = QString::fromLatin1(kDevSeedRoomNum);
    const QString nextRoom = QStringLiteral("5678");
    DevRoomApi(server).addRoom(nextRoom);
    MeetingClient ann; // in the room whose join is given up
    MeetingClient cid; // in the next room
    MeetingClient bob;
    QVERIFY(ann.join(givenUpRoom, QStringLiteral("Ann")));
    QVERIFY(cid.join(nextRoom, QStringLiteral("Cid")));
    cid.call([&] { cid.messages->send(QStringLiteral("in the next room")); });
    QTRY_COMPARE_WITH_TIMEOUT(cid.messages->messages().size(), 1, waitMs);
    const QList<int> nextRoomIds = idsOf(cid.messages->messages());

    WsFault held;
    held.kind = WsFaultKind::Hold;
    held.count = 1;
    server.setFault(QStringLiteral("joinRoom"), held);
    bob.call(
        [&] { bob.room->join(givenUpRoom, QStringLiteral("Bob"), QString(), TmRunTimeEnv()); });
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, waitMs);
    bob.call([&] {
        BizEvent event(EventType::LoggedOut);
        emit bob.room->fireEvent(&event);
    });
    // Admitted after all; its quiet leave is held while a message comes.
    server.setFault(QStringLiteral("leaveRoom"), held);
    QCOMPARE(server.releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, waitMs);
    ann.call([&] { ann.messages->send(QStringLiteral("to the room given up")); });
    QTRY_COMPARE_WITH_TIMEOUT(bob.messages->messages().size(), 1, waitMs);
    QCOMPARE(server.releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(
        bob.kernel().get<int>([&] { return bob.kernel().client()->pendingRequestCount(); }), 0,
        waitMs);
    QVERIFY(!bob.room->isJoin());
    QCOMPARE(bob.messages->messages().size(), 0);

    // The next meeting's history, the join's and the panel's, comes after
    // the panel is made.
    HttpServer &http = server.http();
    const QString historyPath = QStringLiteral("/api/rtc/msgHistory");
    HttpFault heldHistory;
    heldHistory.kind = HttpFaultKind::Hold;
    http.setFault(historyPath, heldHistory);
    QVERIFY(bob.join(nextRoom, QStringLiteral("Bob")));
    QTRY_COMPARE_WITH_TIMEOUT(http.heldCount(), 1, waitMs);
    ChatMessageWidget panel(bob.kernel().kernel(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(http.heldCount(), 2, waitMs);
    http.clearFaults();
    QCOMPARE(http.releaseHeld(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(panel), nextRoomIds, waitMs);
    QVERIFY(settled(panel));
    QCOMPARE(shownIds(panel), nextRoomIds);
    QCOMPARE(idsOf(bob.messages->messages()), nextRoomIds);
}

void tst_ChatMessageWidget::insertionTakesEachIdOnce_data()
{
    // Entries go straight into a list showing ids 1, 3 and 5.
    QTest::addColumn<QList<int>>("fed");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("new ids") << QList<int>{0, 4, 2, 9} << QList<int>{0, 1, 2, 3, 4, 5, 9};
    QTest::newRow("a listed id") << QList<int>{3} << QList<int>{1, 3, 5};
    QTest::newRow("the first listed id") << QList<int>{1} << QList<int>{1, 3, 5};
    QTest::newRow("the last listed id") << QList<int>{5} << QList<int>{1, 3, 5};
    QTest::newRow("a listed id amid new ones")
        << QList<int>{4, 3, 2, 6} << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("every listed id") << QList<int>{5, 3, 1} << QList<int>{1, 3, 5};
    QTest::newRow("a new id twice") << QList<int>{4, 4} << QList<int>{1, 3, 4, 5};
    QTest::newRow("a new id twice after the end")
        << QList<int>{8, 7, 8} << QList<int>{1, 3, 5, 7, 8};
    QTest::newRow("a listed id twice") << QList<int>{3, 3} << QList<int>{1, 3, 5};
}

// The insertion itself, past the check that keeps listed ids out of the
// queue: it ends for any ids, and each id has one row.
void tst_ChatMessageWidget::insertionTakesEachIdOnce()
{
    QFETCH(QList<int>, fed);
    QFETCH(QList<int>, shown);
    auto panel = std::make_unique<ChatMessageWidget>();
    panel->onMsgHistory(0, {message(1, QStringLiteral("one")), message(3, QStringLiteral("three")),
                            message(5, QStringLiteral("five"))});
    QVERIFY(settled(*panel));
    QCOMPARE(shownIds(*panel), (QList<int>{1, 3, 5}));

    QList<Message> entries;
    for (const int id : fed) {
        entries << message(id, QStringLiteral("fed %1").arg(id));
    }
    {
        const Deadline deadline(TestSlowdown::scaled(20000));
        panel->insertForTesting(entries);
    }
    QCOMPARE(shownIds(*panel), shown);
    QCOMPARE(panel->pendingEntries(), 0);
    // The listed entries stay as they were.
    QVERIFY(entryTexts(*panel).contains(QStringLiteral("Ann said to All users | 2026-12-14 "
                                                       "10:05:00 | three")));
    // The panel's end takes its rows out run by run: the runs count only the
    // rows that went in.
    panel.reset();
}

void tst_ChatMessageWidget::longTextIsCut_data()
{
    QTest::addColumn<QString>("title");
    // Characters of the text that are shown; -1: all of it.
    QTest::addColumn<int>("shown");

    const int limit = ChatMessageHtml::kMaxTextChars;
    QTest::newRow("at the limit") << QString(limit, 'a') << -1;
    QTest::newRow("one more") << QString(limit + 1, 'a') << limit;
    QTest::newRow("one word of 4 MiB") << QString(4 * 1024 * 1024, 'w') << limit;
    QTest::newRow("4 MiB of lines") << QStringLiteral("a\n").repeated(2 * 1024 * 1024) << limit;
    QTest::newRow("4 MiB of markup and emoticons")
        << QStringLiteral("<b>[em_1]").repeated(4 * 1024 * 1024 / 10) << limit;
    // A character outside the basic plane is not halved.
    QTest::newRow("pair across the cut")
        << QString(limit - 1, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("bc")
        << limit - 1;
}

// A text too long to lay out quickly is shown cut, with a line saying so; the
// sender and the time are as ever, and the message itself is not changed.
void tst_ChatMessageWidget::longTextIsCut()
{
    QFETCH(QString, title);
    QFETCH(int, shown);
    ChatMessageWidget panel;
    panel.resize(panel.width(), 400);
    panel.show();
    QSignalSpy news(&panel, &ChatMessageWidget::sigReceiveMsgs);
    panel.recvMessage(message(1, title));
    panel.recvMessage(message(2, QStringLiteral("after")));
    QVERIFY(settled(panel));
    QCOMPARE(news.count(), 2);
    QCOMPARE(panel.messageModel()->rowCount(), 2);

    const QString head = QStringLiteral("Ann said to All users\n2026-12-14 10:05:00\n");
    const QString text = entryText(panel, 0);
    QVERIFY(text.startsWith(head));
    const QString body = text.mid(head.size());
    if (shown < 0) {
        QCOMPARE(body, title + QLatin1Char('\n'));
    } else {
        const QLocale locale;
        const QString mark
            = QStringLiteral("Message too long: the first %1 of its %2 characters are shown")
                  .arg(locale.toString(shown), locale.toString(title.size()));
        // The markup of the text shows as typed; emoticons are one character each.
        QTextDocument typed;
        typed.setHtml(ChatMessageHtml::textHtml(title.left(shown))
                          .replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        QString expected = typed.toPlainText();
        expected.replace(QChar::LineSeparator, QLatin1Char('\n'));
        QCOMPARE(body, expected + QChar(0x2026) + QLatin1Char('\n') + mark + QLatin1Char('\n'));
    }
    QCOMPARE(entryText(panel, 1), head + QStringLiteral("after\n"));
    // Laid out and on screen with the message after it.
    QListView *view = panel.messageView();
    QTRY_VERIFY(
        view->viewport()->rect().contains(view->visualRect(panel.messageModel()->index(1, 0))));
}

// The meeting window destroys its panel whenever it closes, the input often
// focused: what the input does as the focus leaves must not reach the panel
// (under the undefined-behaviour sanitizer, a slot of a half-destroyed panel).
void tst_ChatMessageWidget::goneWithFocusInInput()
{
    auto *panel = new ChatMessageWidget;
    focusInput(*panel);
    QCOMPARE(panel->input()->toPlainText(), QString());
    QPointer<CustomColorPlaceholderTextEdit> input = panel->input();
    QSignalSpy changes(input.data(), &QTextEdit::textChanged);
    delete panel;
    QVERIFY(input.isNull());
    // The hint came back as the focus left: the path above was taken.
    QVERIFY(!changes.isEmpty());
}

void tst_ChatMessageWidget::send_data()
{
    QTest::addColumn<int>("recipientRow");
    // Typed with keyClicks; "⏎" is Return, "⇧" Shift+Return, "⌅" keypad
    // Enter, "⌃" Ctrl+Return.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<QVariantList>>("calls");
    QTest::addColumn<QString>("left");

    using Calls = QList<QVariantList>;
    QTest::newRow("Return sends to everybody")
        << 0 << "hello⏎" << Calls{{"hello", 0u}} << QString();
    QTest::newRow("to the chosen recipient") << 2 << "psst⏎" << Calls{{"psst", kBob}} << QString();
    QTest::newRow("keypad Enter sends") << 1 << "hi⌅" << Calls{{"hi", kAnn}} << QString();
    QTest::newRow("Ctrl+Return sends") << 0 << "hi⌃" << Calls{{"hi", 0u}} << QString();
    QTest::newRow("Shift+Return is a new line") << 0 << "a⇧b⏎" << Calls{{"a\nb", 0u}} << QString();
    QTest::newRow("Shift+Return alone sends nothing") << 0 << "a⇧" << Calls() << "a\n";
    QTest::newRow("spaces are sent unchanged") << 0 << "  ⏎" << Calls{{"  ", 0u}} << QString();
    QTest::newRow("empty sends nothing") << 0 << "⏎⏎" << Calls() << QString();
    QTest::newRow("two messages") << 0 << "a⏎b⏎" << Calls{{"a", 0u}, {"b", 0u}} << QString();
}

void tst_ChatMessageWidget::send()
{
    QFETCH(int, recipientRow);
    QFETCH(QString, keys);
    QFETCH(QList<QVariantList>, calls);
    QFETCH(QString, left);
    ChatMessageWidget panel;
    panel.recipientBox()->setCurrentIndex(recipientRow);
    focusInput(panel);
    QSignalSpy sends(&panel, &ChatMessageWidget::sigSendMsg);
    for (const QChar key : keys) {
        if (key == QChar(0x23CE)) {
            QTest::keyClick(panel.input(), Qt::Key_Return);
        } else if (key == QChar(0x21E7)) {
            QTest::keyClick(panel.input(), Qt::Key_Return, Qt::ShiftModifier);
        } else if (key == QChar(0x2305)) {
            QTest::keyClick(panel.input(), Qt::Key_Enter, Qt::KeypadModifier);
        } else if (key == QChar(0x2303)) {
            QTest::keyClick(panel.input(), Qt::Key_Return, Qt::ControlModifier);
        } else {
            QTest::keyClicks(panel.input(), QString(key));
        }
    }
    QCOMPARE(sent(), calls);
    QCOMPARE(sends.count(), calls.size());
    QCOMPARE(panel.input()->toPlainText(), left);
    // Nothing is shown until the server pushes the message back.
    QCOMPARE(entryTexts(panel), QStringList());
}

void tst_ChatMessageWidget::hint()
{
    ChatMessageWidget panel;
    CustomColorPlaceholderTextEdit *input = panel.input();
    QCOMPARE(input->toPlainText(), QStringLiteral("enter message..."));
    QVERIFY(input->toHtml().contains(QStringLiteral("#7f7f7f")));

    focusInput(panel);
    QCOMPARE(input->toPlainText(), QString());
    QTest::keyClicks(input, QStringLiteral("x"));
    QCOMPARE(input->currentCharFormat().foreground().color(), QColor(179, 179, 179));
    QCOMPARE(input->currentCharFormat().fontPointSize(), 10.0);

    // Leaving with text keeps it; leaving empty brings the hint back.
    input->clearFocus();
    QCOMPARE(input->toPlainText(), QStringLiteral("x"));
    input->setFocus();
    QTRY_VERIFY(input->hasFocus());
    QCOMPARE(input->toPlainText(), QStringLiteral("x"));
    QTest::keyClick(input, Qt::Key_Backspace);
    input->clearFocus();
    QCOMPARE(input->toPlainText(), QStringLiteral("enter message..."));

    // A new hint does not disturb typed text.
    input->setFocus();
    QTRY_VERIFY(input->hasFocus());
    QTest::keyClicks(input, QStringLiteral("typed"));
    input->setPlaceholderText(QStringLiteral("other hint"));
    QCOMPARE(input->toPlainText(), QStringLiteral("typed"));
}

void tst_ChatMessageWidget::hintIsNeverSent()
{
    ChatMessageWidget panel;
    panel.sendInteractive();
    panel.enableSendMessage(false);
    panel.sendInteractive();
    QCOMPARE(sent(), QList<QVariantList>());
}

void tst_ChatMessageWidget::permission()
{
    ChatMessageWidget panel;
    focusInput(panel);
    QTest::keyClicks(panel.input(), QStringLiteral("draft"));

    panel.enableSendMessage(false);
    QVERIFY(!panel.input()->isEnabled());
    QCOMPARE(panel.input()->toPlainText(),
             QStringLiteral("The host has closed member text discussion"));

    panel.enableSendMessage(true);
    QVERIFY(panel.input()->isEnabled());
    QCOMPARE(panel.input()->toPlainText(), QStringLiteral("enter message..."));
}

void tst_ChatMessageWidget::floatModeAndMenu()
{
    ChatMessageWidget panel;
    panel.show();
    panel.setFloatMode(true);
    QVERIFY(panel.isDetached());
    QVERIFY(panel.closeButton()->isVisible());
    QVERIFY(!panel.menuButton()->isVisible());
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    QVERIFY(panel.isHidden());

    panel.show();
    panel.setFloatMode(false);
    QVERIFY(!panel.isDetached());
    QVERIFY(!panel.closeButton()->isVisible());
    QVERIFY(panel.menuButton()->isVisible());

    QSignalSpy closes(&panel, &ChatMessageWidget::sigWidgetClose);
    QMenu *menu = panel.buildWindowMenu();
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Close Window"));
    menu->actions().first()->trigger();
    QCOMPARE(closes.count(), 1);
    QCOMPARE(closes.first().first().value<ChatMessageWidget *>(), &panel);
    delete menu;
}

void tst_ChatMessageWidget::emoticonsAndWrapping()
{
    for (int n = 0; n <= 11; ++n) {
        QVERIFY2(!QImage(QStringLiteral(":/Resources/emotions/%1.png").arg(n)).isNull(),
                 qPrintable(QString::number(n)));
    }

    ChatMessageWidget panel;
    panel.resize(panel.width(), 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.recvMessage(message(1, QStringLiteral("short")));
    panel.recvMessage(message(2, QStringLiteral("a long line of words ").repeated(16)));
    panel.recvMessage(message(3, QStringLiteral("[em_8][em_8][em_8]")));
    QVERIFY(settled(panel));
    QListView *view = panel.messageView();
    const QModelIndex shortEntry = view->model()->index(0, 0);
    const QModelIndex longEntry = view->model()->index(1, 0);
    // The long text wraps inside the list's width.
    QTRY_VERIFY(view->visualRect(longEntry).height() > 2 * view->visualRect(shortEntry).height());
    QVERIFY(view->visualRect(longEntry).width() <= view->viewport()->width());

    // The hearts are drawn from our own images.
    const QRect hearts = view->visualRect(view->model()->index(2, 0));
    const QImage image = view->viewport()->grab(hearts).toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 110 && c.blue() < 100) {
                ++red;
            }
        }
    }
    QVERIFY2(red > 60, qPrintable(QString::number(red)));
}

void tst_ChatMessageWidget::chinese()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/talmire_zh.qm")));
    QCoreApplication::installTranslator(&translator);
    ChatMessageWidget panel;
    panel.onMsgHistory(
        0, {message(1, QStringLiteral("你好"), 0), message(2, QStringLiteral("嗨"), kSelf)});
    QVERIFY(settled(panel));
    const QStringList texts = entryTexts(panel);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(texts, (QStringList{QStringLiteral("Ann对所有人说： | 2026-12-14 10:05:00 | 你好"),
                                 QStringLiteral("Ann对我说： | 2026-12-14 10:05:00 | 嗨")}));
    QCOMPARE(recipientRows(panel).first(), QStringLiteral("所有人:0"));
    QCOMPARE(panel.titleLabel()->text(), QStringLiteral("群聊"));
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("label_send_to"))->text(),
             QStringLiteral("发送给："));
    QCOMPARE(panel.privateLabel()->text(), QStringLiteral("（私密）"));
    QCOMPARE(panel.input()->toPlainText(), QStringLiteral("输入消息..."));
}

void tst_ChatMessageWidget::screenshots_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("en") << ":/talmire_en.qm";
    QTest::newRow("zh") << ":/talmire_zh.qm";
}

void tst_ChatMessageWidget::screenshots()
{
    QFETCH(QString, catalogue);
    QTranslator translator;
    QVERIFY(translator.load(catalogue));
    QCoreApplication::installTranslator(&translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    ChatMessageWidget panel;
    panel.resize(panel.width(), 645);
    panel.onMsgHistory(0,
                       {message(1, QStringLiteral("Good morning, everyone [em_0]")),
                        message(2, QStringLiteral("Can you see my slides? <b>bold</b> stays text"),
                                0, QStringLiteral("Bob")),
                        message(3, QStringLiteral("Only for you [em_8]"), kSelf),
                        message(4, QStringLiteral("Thanks!\nSee you later [em_5][em_2]"), kAnn,
                                QStringLiteral("Self"))});
    panel.recipientBox()->setCurrentIndex(1);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(settled(panel));
    saveScreenshot(&panel,
                   QStringLiteral("chatmessagewidget_") + QLatin1String(QTest::currentDataTag()));
    QVERIFY(!panel.messageView()->grab().isNull());
    qApp->setStyleSheet(QString());
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_ChatMessageWidget)

#include "tst_chatmessagewidget.moc"
