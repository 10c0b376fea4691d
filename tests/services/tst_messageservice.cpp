/*
 * Checks how a meeting's chat service keeps its message list when histories, server pushes, joins
 * and leaves arrive in differing orders. Most tests drive the real service against a fake client:
 * the test triggers a request, answers it by its index in the client's request list and fires
 * pushes by hand. Results are read in two ways, from the signals a Collector has gathered and from
 * the service's own messages(), and the two should agree. The two step-driven tests read small
 * scripts from their data rows, so a new ordering needs only a new row. The last test drops the
 * fake and runs two clients against the development server.
 */
#include "fakeservices.h"
#include "meetingclient.h"

#include "devserver/chatapi.h"

#include "services/messageservice.h"

#include <QtTest>

namespace {

// Builds one message object in the shape that both pushes and history lists use here. A topeer of
// 0 addresses everybody; another value is the id of the one receiver.
json msg(int id, const char *title, uint32_t topeer = 0)
{
    return json{
        {"id", id}, {"title", title}, {"nickname", "n"}, {"inputtime", "t"}, {"topeer", topeer}};
}

// Order and repeats are kept, so comparing the result with a list such as {3, 5} checks sorting
// and uniqueness at once.
QList<int> ids(const QList<Message> &messages)
{
    QList<int> result;
    for (const Message &m : messages) {
        result << m.id;
    }
    return result;
}

} // namespace

class TestMessageService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function and also around each data row, so
    // no messages or requests leak from one row to the next and request indexes start from 0.
    void init();
    void cleanup();

    void history();
    void historyAgainKeepsOneEach();
    void historyRefused();
    void historyMergesWithPushes_data();
    void historyMergesWithPushes();
    void historyBelongsToItsJoin_data();
    void historyBelongsToItsJoin();
    void pushes();
    void longTextKeptWhole();
    void sendBody_data();
    void sendBody();
    void joinAndLeaveEvents();
    void chatBetweenClients();

private:
    // Loads `reply` as the answer of a history request made now.
    void loadHistory(const json &reply);

    // Owned by the fixture and made anew by init. Raw pointers to its service and client, as the
    // tests hold them, are valid only until the reset.
    std::unique_ptr<FakeKernel<IMessageService, MessageService>> m_kernel;
};

void TestMessageService::init()
{
    m_kernel = std::make_unique<FakeKernel<IMessageService, MessageService>>();
}

void TestMessageService::cleanup()
{
    m_kernel.reset();
}

// Returns void because a failing QCOMPARE leaves the function with a plain return.
void TestMessageService::loadHistory(const json &reply)
{
    // The number of requests made so far is the index the next one will get: with 2 already made,
    // the new request is at(2) and the count becomes 3.
    const int index = m_kernel->client()->requestCount();
    m_kernel->call([this] { m_kernel->service()->getHistory(); });
    QCOMPARE(m_kernel->client()->requestCount(), index + 1);
    const FakeClient::Request call = m_kernel->client()->requests().at(index);
    QCOMPARE(call.kind, QStringLiteral("get"));
    QCOMPARE(call.url, QStringLiteral("api/rtc/msgHistory"));
    m_kernel->client()->answer(index, reply);
}

// Ids 5, 3, 5: the first 5 wins, the list comes in ascending id order, and an
// element that is not a message is skipped.
void TestMessageService::history()
{
    // Collectors are created before the action they watch, since a signal emitted earlier would
    // not be recorded.
    Collector<uint32_t, QList<Message>> inits(m_kernel->service(),
                                              &IMessageService::sigMessageInit);
    loadHistory(
        json{{"errcode", 0},
             {"msgs", json::array({msg(5, "first"), msg(3, "three"), "junk", msg(5, "second")})}});
    // The signal may reach the collector later than the answer, so this waits with the event loop
    // running instead of comparing once.
    QTRY_COMPARE(inits.count(), 1);
    QCOMPARE(std::get<0>(inits.at(0)), 0u);
    const QList<Message> list = std::get<1>(inits.at(0));
    QCOMPARE(ids(list), QList<int>({3, 5}));
    // Position 1 holds id 5 after sorting, and its title tells which of the two duplicates was
    // kept.
    QCOMPARE(list.at(1).title, QStringLiteral("first"));
    QCOMPARE(ids(m_kernel->service()->messages()), QList<int>({3, 5}));
}

// The history loaded again (a rejoin, or a panel asking) holds each message
// once, with pushed messages that the history now includes.
void TestMessageService::historyAgainKeepsOneEach()
{
    Collector<uint32_t, QList<Message>> inits(m_kernel->service(),
                                              &IMessageService::sigMessageInit);
    loadHistory(json{{"errcode", 0}, {"msgs", json::array({msg(1, "a"), msg(2, "b")})}});
    // Fired with no request under way, so message 3 is already in the kept list when the second
    // history brings it again. Appending that history instead of replacing the list would give
    // repeated ids.
    m_kernel->client()->fire<SysPushEvent>(
        json{{"type", "MSG_TEXT_CREATED"}, {"message", msg(3, "c")}});
    loadHistory(
        json{{"errcode", 0}, {"msgs", json::array({msg(1, "a"), msg(2, "b"), msg(3, "c")})}});
    QTRY_COMPARE(inits.count(), 2);
    QCOMPARE(ids(std::get<1>(inits.at(1))), QList<int>({1, 2, 3}));
    QCOMPARE(ids(m_kernel->service()->messages()), QList<int>({1, 2, 3}));
}

// Two failed answers sit between two good ones. Neither an error code nor a "msgs" value that is
// not an array may change the kept list or emit sigMessageInit.
void TestMessageService::historyRefused()
{
    Collector<uint32_t, QList<Message>> inits(m_kernel->service(),
                                              &IMessageService::sigMessageInit);
    loadHistory(json{{"errcode", 0}, {"msgs", json::array({msg(1, "a")})}});
    loadHistory(json{{"errcode", 1}, {"msgs", json::array()}});
    loadHistory(json{{"errcode", 0}, {"msgs", "not a list"}});
    QCOMPARE(ids(m_kernel->service()->messages()), QList<int>({1}));
    // This good answer also serves as a marker: had a failed one emitted a signal, the second
    // collected entry would not be the list with 9. It replaces message 1 rather than adding to
    // it.
    loadHistory(json{{"errcode", 0}, {"msgs", json::array({msg(9, "z")})}});
    QTRY_COMPARE(inits.count(), 2);
    QCOMPARE(ids(std::get<1>(inits.at(0))), QList<int>({1}));
    QCOMPARE(ids(std::get<1>(inits.at(1))), QList<int>({9}));
}

// Pushes taken while a history is on its way may or may not be in it: a
// message pushed meanwhile is kept, once, in id order; one deleted meanwhile
// stays deleted; what was kept before the request is replaced by the history.
// Steps: "send" asks for the history; "push N" and "delete N" are the server's
// pushes; "answer K ids" answers the K-th request (from 1) with those ids.
void TestMessageService::historyMergesWithPushes_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("kept");

    QTest::newRow("pushed while waiting, not in the history")
        << QStringList{"send", "push 3", "answer 1 1,2"} << QList<int>{1, 2, 3};
    QTest::newRow("pushed while waiting, also in the history")
        << QStringList{"send", "push 2", "answer 1 1,2"} << QList<int>{1, 2};
    QTest::newRow("pushed while waiting, ids in order")
        << QStringList{"send", "push 3", "answer 1 1,2,4"} << QList<int>{1, 2, 3, 4};
    // Message 2 is not in the service's list when its deletion comes. The deletion must still be
    // remembered until the answer, or the history would bring 2 back.
    QTest::newRow("deleted while waiting, still in the history")
        << QStringList{"send", "push 3", "delete 2", "answer 1 1,2"} << QList<int>{1, 3};
    // The later push decides: 3 is created, then deleted, so it stays out although the history
    // lists it.
    QTest::newRow("pushed and deleted while waiting")
        << QStringList{"send", "push 3", "delete 3", "answer 1 1,2,3"} << QList<int>{1, 2};
    // Message 7 came before the request, so the history is taken as the full truth about it and
    // its absence there removes it.
    QTest::newRow("kept before the request, gone from the history")
        << QStringList{"push 7", "send", "answer 1 1,2"} << QList<int>{1, 2};
    // For the second request, 3 was pushed before it and comes from the history, while 4 was
    // pushed after it and is merged in: 1,2,3 and 4.
    QTest::newRow("loaded twice, pushes between")
        << QStringList{"send", "answer 1 1,2", "push 3", "send", "push 4", "answer 2 1,2,3"}
        << QList<int>{1, 2, 3, 4};
    QTest::newRow("two requests on their way, answered in order")
        << QStringList{"send", "push 3", "send", "push 4", "answer 1 1,2", "answer 2 1,2,3"}
        << QList<int>{1, 2, 3, 4};
    // The older answer comes last and lists only 1,2. Both 3 and 4 were pushed after its request,
    // so they must still be remembered once the newer answer has been handled; forgetting them
    // there would end with 1,2.
    QTest::newRow("two requests on their way, answered the other way round")
        << QStringList{"send", "push 3", "send", "push 4", "answer 2 1,2,3", "answer 1 1,2"}
        << QList<int>{1, 2, 3, 4};
}

void TestMessageService::historyMergesWithPushes()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, kept);

    MessageService *service = m_kernel->service();
    FakeClient *client = m_kernel->client();
    Collector<uint32_t, QList<Message>> inits(service, &IMessageService::sigMessageInit);
    // Maps the K of an "answer K" step to the client's request index. K counts from 1, hence the
    // minus one where it is looked up.
    QList<int> requests;
    int answers = 0;
    for (const QString &step : qAsConst(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("send")) {
            requests << client->requestCount();
            m_kernel->call([service] { service->getHistory(); });
            QCOMPARE(client->requestCount(), requests.last() + 1);
        } else if (words.at(0) == QLatin1String("push") || words.at(0) == QLatin1String("delete")) {
            const char *type = words.at(0) == QLatin1String("push") ? "MSG_TEXT_CREATED"
                                                                     : "MSG_TEXT_DELETED";
            client->fire<SysPushEvent>(
                json{{"type", type}, {"message", msg(words.at(1).toInt(), "pushed")}});
        } else {
            json msgs = json::array();
            for (const QString &id : words.at(2).split(QLatin1Char(','))) {
                msgs.push_back(msg(id.toInt(), "loaded"));
            }
            client->answer(requests.at(words.at(1).toInt() - 1),
                           json{{"errcode", 0}, {"msgs", msgs}});
            ++answers;
            // Each answer here must produce a signal, even the late one for an older request.
            // Waiting before the next step keeps the script's order.
            QTRY_COMPARE(inits.count(), answers);
        }
    }
    QCOMPARE(ids(service->messages()), kept);
    // The last signal must carry the merged list, not just the ids of the answer: for "push 3" and
    // "answer 1 1,2" it holds 1,2,3.
    QCOMPARE(ids(std::get<1>(inits.at(inits.count() - 1))), kept);
}

// An answer counts only for the join it was asked for: one asked before a
// leave, a reset or a rejoin (after a dropped link) is dropped, whenever it
// comes. An answer without a list of messages is a failed one.
// Steps: "join" is a successful join (which asks for the history), "send" asks
// again, "leave" and "reset" end the membership; "push N" is a pushed message;
// "answer K ids" answers the K-th request (from 1) with those ids ("-": an
// empty list), "answer K absent" without "msgs", "answer K null" with null.
void TestMessageService::historyBelongsToItsJoin_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("kept");
    // The ids of each sigMessageInit.
    QTest::addColumn<QStringList>("inits");

    // Each join makes its own request, so request 1 belongs to the room left and request 2 to the
    // next one. Answer 1 gives no signal, and answer 2 is merged with the pushed 7.
    QTest::newRow("asked in the room left, answered in the next one")
        << QStringList{"join", "leave", "join", "push 7", "answer 1 1,2", "answer 2 5,6"}
        << QList<int>{5, 6, 7} << QStringList{"5,6,7"};
    QTest::newRow("asked in the room left, answered last in the next one")
        << QStringList{"join", "leave", "join", "answer 2 5,6", "answer 1 1,2"} << QList<int>{5, 6}
        << QStringList{"5,6"};
    QTest::newRow("asked in the room left, answered before the next join")
        << QStringList{"join", "leave", "answer 1 1,2", "join", "answer 2 5"} << QList<int>{5}
        << QStringList{"5"};
    // The "send" is request 2 and the second join request 3. Leaving must invalidate request 2 as
    // well, not only the request made by the join itself, so only "1" and "5" are signalled.
    QTest::newRow("asked again in the room left")
        << QStringList{"join", "answer 1 1", "send", "leave", "join", "answer 2 2", "answer 3 5"}
        << QList<int>{5} << QStringList{"1", "5"};
    QTest::newRow("asked before a reset")
        << QStringList{"join", "reset", "answer 1 1,2"} << QList<int>() << QStringList();
    // A second join with no leave between stands for the reconnect. Id 9 appears only in the old
    // answer, so finding it in the list would show that the old answer was used.
    QTest::newRow("asked before a dropped link, answered after the rejoin's answer")
        << QStringList{"join", "push 3", "join", "answer 2 1,2,3", "answer 1 1,2,9"}
        << QList<int>{1, 2, 3} << QStringList{"1,2,3"};
    // The old answer comes while the new request is still waiting. It must neither be used nor end
    // that wait, as 4 has yet to be merged into answer 2. Two plain sends within one join differ:
    // there both answers count.
    QTest::newRow("asked before a dropped link, answered first")
        << QStringList{"join", "join", "push 4", "answer 1 1,2,9", "answer 2 1,2,3"}
        << QList<int>{1, 2, 3, 4} << QStringList{"1,2,3,4"};
    // The failed answer leaves 1,2 and the pushed 3 in place and emits nothing, so the only signal
    // is the one from the first answer.
    QTest::newRow("without a list, pushes kept")
        << QStringList{"join", "answer 1 1,2", "send", "push 3", "answer 2 absent"}
        << QList<int>{1, 2, 3} << QStringList{"1,2"};
    QTest::newRow("with a null list, pushes kept")
        << QStringList{"join", "answer 1 1,2", "send", "push 3", "answer 2 null"}
        << QList<int>{1, 2, 3} << QStringList{"1,2"};
    QTest::newRow("without a list as the first answer")
        << QStringList{"join", "push 3", "answer 1 absent"} << QList<int>{3} << QStringList();
    // An empty array is a valid answer, unlike an absent or null one: it clears 1,2, keeps 3,
    // which was pushed during the wait, and is signalled.
    QTest::newRow("an empty list is a history")
        << QStringList{"join", "answer 1 1,2", "send", "push 3", "answer 2 -"} << QList<int>{3}
        << QStringList{"1,2", "3"};
}

void TestMessageService::historyBelongsToItsJoin()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, kept);
    QFETCH(QStringList, inits);

    MessageService *service = m_kernel->service();
    FakeClient *client = m_kernel->client();
    Collector<uint32_t, QList<Message>> loaded(service, &IMessageService::sigMessageInit);
    QList<int> requests;
    for (const QString &step : qAsConst(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.at(0);
        if (verb == QLatin1String("join") || verb == QLatin1String("send")) {
            requests << client->requestCount();
            if (verb == QLatin1String("join")) {
                // The join itself makes the service ask for the history, so no getHistory call
                // follows. The check below holds both verbs to exactly one new request.
                client->fireBiz(EventType::RoomJoined, 0);
            } else {
                m_kernel->call([service] { service->getHistory(); });
            }
            QCOMPARE(client->requestCount(), requests.last() + 1);
        } else if (verb == QLatin1String("leave")) {
            client->fireBiz(EventType::RoomLeft, 0);
        } else if (verb == QLatin1String("reset")) {
            client->fireBiz(EventType::AllReset);
        } else if (verb == QLatin1String("push")) {
            client->fire<SysPushEvent>(json{{"type", "MSG_TEXT_CREATED"},
                                            {"message", msg(words.at(1).toInt(), "pushed")}});
        } else {
            json reply{{"errcode", 0}};
            // Three shapes of reply: "null" sets the key to null, "absent" leaves it out, and
            // anything else makes an array.
            if (words.at(2) == QLatin1String("null")) {
                reply["msgs"] = nullptr;
            } else if (words.at(2) != QLatin1String("absent")) {
                reply["msgs"] = json::array();
                for (const QString &id : words.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    // The dash is not an empty part, so the split keeps it; skipping it here
                    // leaves the array empty.
                    if (id != QLatin1String("-")) {
                        reply["msgs"].push_back(msg(id.toInt(), "loaded"));
                    }
                }
            }
            client->answer(requests.at(words.at(1).toInt() - 1), reply);
        }
    }
    // Whatever is still on its way to the collector.
    m_kernel->call([] {});
    // A dropped answer emits nothing, so there is no signal count to wait for. The pending events
    // are delivered first, and then the full set of signals is compared.
    QCoreApplication::processEvents();
    // One string per signal, such as "1,2", so the comparison covers how many signals came, their
    // order and their contents.
    QStringList received;
    for (int i = 0; i < loaded.count(); ++i) {
        QStringList list;
        for (const int id : ids(std::get<1>(loaded.at(i)))) {
            list << QString::number(id);
        }
        received << list.join(QLatin1Char(','));
    }
    QCOMPARE(received, inits);
    QCOMPARE(ids(service->messages()), kept);
}

void TestMessageService::pushes()
{
    MessageService *service = m_kernel->service();
    Collector<Message> created(service, &IMessageService::sigNewMessage);
    Collector<Message> deleted(service, &IMessageService::sigDelMessage);
    loadHistory(json{{"errcode", 0}, {"msgs", json::array({msg(1, "a")})}});

    FakeClient *client = m_kernel->client();
    // Id 1 is already kept from the history, so this repeat must not be announced as new.
    client->fire<SysPushEvent>(json{{"type", "MSG_TEXT_CREATED"}, {"message", msg(1, "again")}});
    client->fire<SysPushEvent>(json{{"type", "MSG_TEXT_CREATED"}, {"message", msg(2, "b", 7)}});
    // Deleting an id that is not kept must emit no sigDelMessage; the count of one below belongs
    // to id 1.
    client->fire<SysPushEvent>(
        json{{"type", "MSG_TEXT_DELETED"}, {"message", msg(8, "never kept")}});
    client->fire<SysPushEvent>(json{{"type", "MSG_TEXT_DELETED"}, {"message", msg(1, "gone")}});
    // This push and the next two must be ignored: a type that is not about chat, a type that is
    // not a string, and a message that is not an object.
    client->fire<SysPushEvent>(json{{"type", "MEMBER_IN"}, {"peer", json{{"id", 4}}}});
    client->fire<SysPushEvent>(json{{"type", 5}, {"message", msg(4, "d")}});
    client->fire<SysPushEvent>(json{{"type", "MSG_TEXT_CREATED"}, {"message", "not an object"}});

    QTRY_COMPARE(deleted.count(), 1);
    QCOMPARE(created.count(), 1);
    QCOMPARE(std::get<0>(created.at(0)).id, 2);
    QCOMPARE(std::get<0>(created.at(0)).topeer, 7u);
    // The signal carries the message as the deletion push gave it, "gone", and not the kept copy
    // with the title "a".
    QCOMPARE(std::get<0>(deleted.at(0)).title, QStringLiteral("gone"));
    // 1 was deleted, 2 stays, and 4 was never added because its push had a number as type.
    QCOMPARE(ids(service->messages()), QList<int>({2}));
}

// The chat panel shows a very long text cut; the service keeps and passes on
// all of it, as the server sent it.
void TestMessageService::longTextKeptWhole()
{
    MessageService *service = m_kernel->service();
    Collector<Message> created(service, &IMessageService::sigNewMessage);
    // Characters of two, three and four UTF-8 bytes, 4 MiB in all.
    const std::string unit = "h\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";
    std::string text;
    // One unit is 1 + 2 + 3 + 4 = 10 bytes, so the integer division gives 419430 rounds and
    // 4194300 bytes, just under 4 MiB, with no character split.
    for (int i = 0; i < 4 * 1024 * 1024 / 10; ++i) {
        text += unit;
    }
    json message = msg(9, "");
    message["title"] = text;
    m_kernel->client()->fire<SysPushEvent>(
        json{{"type", "MSG_TEXT_CREATED"}, {"message", message}});
    QTRY_COMPARE(created.count(), 1);
    const QString expected = QString::fromStdString(text);
    // Sizes count UTF-16 code units: a unit takes 5, as its last character needs a surrogate pair,
    // which makes 2097150. Comparing them first reports a cut text as two plain numbers.
    QCOMPARE(std::get<0>(created.at(0)).title.size(), expected.size());
    QVERIFY(std::get<0>(created.at(0)).title == expected);
    QCOMPARE(service->messages().size(), 1);
    QVERIFY(service->messages().at(0).title == expected);
}

// The expected bytes fix the wire format: quotes inside the text are escaped, é stays as UTF-8,
// and "topeer" is sent even when it is 0.
void TestMessageService::sendBody_data()
{
    QTest::addColumn<bool>("toOne");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<uint32_t>("errcode");
    QTest::newRow("everybody, refused")
        << false << QByteArray(R"({"content":"hé \"x\"","topeer":0})") << 6u;
    QTest::newRow("one peer, refused")
        << true << QByteArray(R"({"content":"hé \"x\"","topeer":9})") << 6u;
    QTest::newRow("one peer, taken")
        << true << QByteArray(R"({"content":"hé \"x\"","topeer":9})") << 0u;
}

void TestMessageService::sendBody()
{
    QFETCH(bool, toOne);
    QFETCH(QByteArray, expected);
    QFETCH(uint32_t, errcode);
    MessageService *service = m_kernel->service();
    Collector<uint32_t> rets(service, &IMessageService::sigSendMessageRet);
    Collector<uint32_t, QString, uint32_t> refused(service,
                                                   &IMessageService::sigSendMessageRefused);
    const QString text = QStringLiteral("hé \"x\"");
    m_kernel->call([&] {
        if (toOne) {
            service->sendTo(text, 9);
        } else {
            service->send(text);
        }
    });
    // value(0) yields a default request if none was made, so the comparisons below fail normally
    // instead of reading out of range.
    const FakeClient::Request call = m_kernel->client()->requests().value(0);
    QCOMPARE(call.kind, QStringLiteral("post"));
    QCOMPARE(call.url, QStringLiteral("api/rtc/message"));
    QCOMPARE(QByteArray::fromStdString(call.body.dump()), expected);
    m_kernel->client()->answer(0, json{{"errcode", errcode}});
    QTRY_COMPARE(rets.count(), 1);
    QCOMPARE(std::get<0>(rets.at(0)), errcode);
    // Sending adds nothing to the list, even when the post is taken. The sender's own message
    // comes back as a push, as the test with two clients shows.
    QVERIFY(service->messages().isEmpty());
    // A refused text goes back to whoever sent it, with its addressee.
    QTRY_COMPARE(refused.count(), errcode != 0 ? 1 : 0);
    if (errcode != 0) {
        // Refused with code 6, the text to peer 9 comes back as (6, text, 9) and the one to
        // everybody as (6, text, 0).
        QCOMPARE(refused.at(0), std::make_tuple(errcode, text, toOne ? 9u : 0u));
    }
}

void TestMessageService::joinAndLeaveEvents()
{
    FakeClient *client = m_kernel->client();
    // A nonzero code means the join failed, so no history may be requested for it.
    client->fireBiz(EventType::RoomJoined, 1004);
    QCOMPARE(client->requestCount(), 0);
    client->fireBiz(EventType::RoomJoined, 0);
    QCOMPARE(client->requestCount(), 1);
    client->answer(0, json{{"errcode", 0}, {"msgs", json::array({msg(1, "a")})}});
    // Read with no wait, which relies on answer() having passed the reply to the service before it
    // returns.
    QCOMPARE(m_kernel->service()->messages().size(), 1);
    client->fireBiz(EventType::RoomLeft, 0);
    QVERIFY(m_kernel->service()->messages().isEmpty());
}

void TestMessageService::chatBetweenClients()
{
    // The real clients replace the fake set up by init. The reset in cleanup then finds an empty
    // pointer, which does nothing.
    m_kernel.reset();
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);

    MeetingClient a;
    QVERIFY(a.join(roomnum, QStringLiteral("A")));
    Collector<Message> aNew(a.messages, &IMessageService::sigNewMessage);
    Collector<uint32_t> aSent(a.messages, &IMessageService::sigSendMessageRet);
    a.call([&] { a.messages->send(QStringLiteral("hello all")); });
    QTRY_COMPARE(aSent.count(), 1);
    QCOMPARE(std::get<0>(aSent.at(0)), 0u);
    // A receives its own message through sigNewMessage, just as the others do.
    QTRY_COMPARE(aNew.count(), 1);

    // B's history after its join holds A's message.
    MeetingClient b;
    // Attached before the join, because the join triggers the history load this collector must
    // catch.
    Collector<uint32_t, QList<Message>> bInit(b.messages, &IMessageService::sigMessageInit);
    Collector<Message> bNew(b.messages, &IMessageService::sigNewMessage);
    Collector<Message> bDel(b.messages, &IMessageService::sigDelMessage);
    QVERIFY(b.join(roomnum, QStringLiteral("B")));
    QTRY_COMPARE(bInit.count(), 1);
    QCOMPARE(std::get<1>(bInit.at(0)).size(), 1);
    const Message hello = std::get<1>(bInit.at(0)).first();
    QCOMPARE(hello.title, QStringLiteral("hello all"));
    QCOMPARE(hello.nickname, QStringLiteral("A"));
    QCOMPARE(hello.topeer, 0u);

    // To everybody and to B alone.
    a.call([&] {
        a.messages->send(QStringLiteral("again, all"));
        a.messages->sendTo(QStringLiteral("psst"), b.id());
    });
    // The two posts travel in parallel, so either may arrive first.
    QTRY_COMPARE(bNew.count(), 2);
    // The map sorts by title, so its keys compare equal to the fixed list whichever message came
    // first.
    QMap<QString, Message> received;
    for (int i = 0; i < bNew.count(); ++i) {
        received.insert(std::get<0>(bNew.at(i)).title, std::get<0>(bNew.at(i)));
    }
    QCOMPARE(received.keys(), (QStringList{QStringLiteral("again, all"), QStringLiteral("psst")}));
    QCOMPARE(received.value(QStringLiteral("again, all")).topeer, 0u);
    QCOMPARE(received.value(QStringLiteral("psst")).topeer, b.id());
    // Three for A: "hello all", "again, all" and also "psst", which was addressed to B alone but
    // is pushed back to its sender.
    QTRY_COMPARE(aNew.count(), 3);
    // B holds one message from its history and two from pushes.
    QCOMPARE(ids(b.messages->messages()).size(), 3);

    // B's link drops and B rejoins: the history comes again, each message once.
    b.call([&] { b.room->setReconnectTimings(100, 10000); });
    DevServer &server = fixture.server();
    WsSession *session = server.sessionOfPeer(b.id());
    QVERIFY(session);
    // Taken before the drop, to check that B comes back under the same peer id.
    const uint32_t bId = b.id();
    server.dropConnection(session->id);
    // The first signal came from the join and the second comes from the rejoin. The limit is
    // raised to 10 seconds because the reconnect has to happen first.
    QTRY_COMPARE_WITH_TIMEOUT(bInit.count(), 2, 10000);
    QCOMPARE(b.id(), bId);
    const QList<int> expected = ids(b.messages->messages());
    QCOMPARE(expected.size(), 3);
    QCOMPARE(ids(std::get<1>(bInit.at(1))), expected);
    // A set drops repeats, so a size of 3 for a list of 3 proves the ids are distinct.
    QCOMPARE(QSet<int>(expected.begin(), expected.end()).size(), 3);

    // A deletion push removes the message.
    QVERIFY(devChatDelete(server, roomnum, hello.id));
    QTRY_COMPARE(bDel.count(), 1);
    QCOMPARE(std::get<0>(bDel.at(0)).id, hello.id);
    QVERIFY(!ids(b.messages->messages()).contains(hello.id));
    // B's signal has already arrived, so its list can be checked at once, but A gets the push on
    // its own connection and has to be waited for.
    QTRY_VERIFY(!ids(a.messages->messages()).contains(hello.id));
}

// The tests need an event loop but no windows, so a QCoreApplication is enough. The moc include
// below is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMessageService)
#include "tst_messageservice.moc"
