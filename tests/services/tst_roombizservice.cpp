/*
 * Runs the agenda service against a development server that the fixture starts anew for each test.
 * A test puts an agenda on the server, lets an AgendaClient join the room and asks its questions
 * on the client's kernel thread. The answers return as queued signals and collect in lists on the
 * test thread, where the test waits for them. The number of requests the server has seen tells an
 * answer from the cached copy apart from a new fetch. Pushes from the server and a replaced route
 * then show when the copy is kept, merged or emptied.
 */
#include "devserverfixture.h"

#include "devserver/agendaapi.h"
#include "devserver/roomapi.h"
#include "services/roombizservice.h"
#include "services/roomservice.h"

#include <QtTest>

#include <memory>

namespace {

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
// Used both to count the client's requests and to replace the route with one that refuses, so it
// has to be the path the client really asks for.
const QString kPeriodsPath = QStringLiteral("/api/rtc/room/periods");

// A period as the test describes it: its id and whether it is in progress.
struct PeriodEntry
{
    uint32_t id;
    bool inprogress;
};
using Agenda = QList<PeriodEntry>;

// Titles and speakers are derived from the id, so a test can tell which period it got: id 9
// becomes "Period 9" with one speaker of id 90. Another prefix marks the agenda of a second
// language.
json agendaJson(const Agenda &agenda, const char *titlePrefix = "Period")
{
    json list = json::array();
    for (const PeriodEntry &entry : agenda) {
        list.push_back(json{{"id", entry.id},
                            {"title", QStringLiteral("%1 %2").arg(titlePrefix).arg(entry.id).toStdString()},
                            {"inprogress", entry.inprogress},
                            {"speakers", json::array({json{{"id", entry.id * 10}, {"speakers", "S"}}})}});
    }
    return list;
}

// One client with the room and agenda services on its kernel thread; the
// agenda's answers are collected on the test thread.
class AgendaClient
{
public:
    // Everything is wired before the kernel starts, so that no signal can be missed and the
    // language is known for the first fetch.
    explicit AgendaClient(int language)
        : room(new RoomService)
        , agenda(new RoomBizService)
    {
        agenda->setLanguageSource([language] { return language; });
        kernel.add<IRoomService>(room);
        kernel.add<IRoomBizService>(agenda);
        // The context object lives on the test thread, so these lambdas run there and only while
        // its event loop turns. The lists need no lock, but a test has to wait for an answer
        // before it checks one.
        const auto q = Qt::QueuedConnection;
        QObject::connect(agenda, &IRoomBizService::sigHasPeriodsRet, &context,
                         [this](bool has) { hasAnswers << has; }, q);
        QObject::connect(agenda, &IRoomBizService::sigGetPeriodsRet, &context,
                         [this](uint32_t errcode, const QMap<uint32_t, Period> &periods) {
                             periodsAnswers << qMakePair(errcode, periods);
                         }, q);
        QObject::connect(agenda, &IRoomBizService::sigGetCurrentPeriodRet, &context,
                         [this](uint32_t errcode, const Period &period) {
                             currentAnswers << qMakePair(errcode, period);
                         }, q);
        QObject::connect(agenda, &IRoomBizService::sigChangeAgendaShow, &context,
                         [this] { ++showChanges; }, q);
        kernel.start();
    }

    // Joining is started on the kernel thread and finishes later, so the test waits up to five
    // seconds for it. The tests ask about the agenda only after this has returned true.
    bool join()
    {
        kernel.call([this] { room->join(kRoom, QStringLiteral("Ann"), QString()); });
        return QTest::qWaitFor([this] { return room->isJoin(); }, 5000);
    }

    // The id of the cached current period, or -1.
    qint64 current() const
    {
        Period period;
        // Reads the cached copy directly and sends no request. The wider signed type holds every
        // uint32_t id and still leaves -1 free for "none".
        return agenda->currentPeriod(&period) ? qint64(period.id) : -1;
    }

    // Members are destroyed in reverse order, so the context and its connections are gone before
    // the kernel.
    TestKernel kernel;
    RoomService *room;
    RoomBizService *agenda;
    QObject context;
    QList<bool> hasAnswers;
    QList<QPair<uint32_t, QMap<uint32_t, Period>>> periodsAnswers;
    QList<QPair<uint32_t, Period>> currentAnswers;
    int showChanges = 0;
};

} // namespace

// Needed because Agenda is used as a column type in the test tables. The macro has to stand
// outside any namespace and ahead of its first use.
Q_DECLARE_METATYPE(Agenda)

class TestRoomBizService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void currentPeriod_data();
    void currentPeriod();
    void answersFromCache_data();
    void answersFromCache();
    void updatePushRefetches();
    void refusedReplyEmpties();
    void seededAgenda_data();
    void seededAgenda();

private:
    // The fixture is new for each test and each table row, so the count starts at zero and can be
    // compared with fixed numbers.
    int periodRequests() { return m_fixture->server().http().requestCount(kPeriodsPath); }

    std::unique_ptr<DevServerFixture> m_fixture;
};

void TestRoomBizService::init()
{
    m_fixture = std::make_unique<DevServerFixture>();
    // If the server does not start, the check ends init() with the fixture's message, and Qt Test
    // skips the test function.
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
    m_fixture->writeClientSettings();
}

void TestRoomBizService::cleanup()
{
    // The client is a local variable of the test function, so it is already gone when the server
    // is taken down here.
    m_fixture.reset();
}

// Rows without a second step repeat the first expectation in the last column, because the closing
// question of the test is checked for them too.
void TestRoomBizService::currentPeriod_data()
{
    QTest::addColumn<Agenda>("first");
    QTest::addColumn<qint64>("expectedFirst");
    // Served next, announced by an in-progress push; empty: no second step.
    QTest::addColumn<Agenda>("then");
    QTest::addColumn<qint64>("expectedThen");

    const Agenda none{{4, false}, {9, false}, {12, false}};
    const Agenda nine{{4, false}, {9, true}, {12, false}};
    const Agenda nineAndTwelve{{4, false}, {9, true}, {12, true}};
    const Agenda twelve{{4, false}, {9, false}, {12, true}};

    QTest::newRow("none in progress: the first") << none << qint64(4) << Agenda() << qint64(4);
    QTest::newRow("one in progress") << nine << qint64(9) << Agenda() << qint64(9);
    // With 9 and 12 both in progress the later one is chosen, so the result is 12.
    QTest::newRow("several: the last id wins") << nineAndTwelve << qint64(12) << Agenda() << qint64(12);
    QTest::newRow("empty agenda: none") << Agenda() << qint64(-1) << Agenda() << qint64(-1);
    QTest::newRow("push sets one in progress") << none << qint64(4) << twelve << qint64(12);
    // The fallback to the first period applies only while there is no current one. Here 9 is
    // already current and stays, although nothing is in progress any more; the fallback would have
    // given 4.
    QTest::newRow("push with none in progress keeps it") << nine << qint64(9) << none << qint64(9);
    QTest::newRow("a period added by the push") << nine << qint64(9)
                                                << Agenda{{4, false}, {9, false}, {15, true}}
                                                << qint64(15);
}

void TestRoomBizService::currentPeriod()
{
    QFETCH(Agenda, first);
    QFETCH(qint64, expectedFirst);
    QFETCH(Agenda, then);
    QFETCH(qint64, expectedThen);

    DevAgendaApi(m_fixture->server()).setPeriods(kRoom, agendaJson(first));
    AgendaClient client(1);
    QVERIFY(client.join());

    // One question after the other, so that the first answer is in before the second.
    client.kernel.call([&] { client.agenda->getCurrentPeriod(); });
    // Waits for the request and not for an answer, since an empty agenda gives no answer about the
    // current period.
    QTRY_COMPARE(periodRequests(), 1);
    client.kernel.call([&] { client.agenda->hasPeriods(); });
    QTRY_COMPARE(client.hasAnswers.size(), 1);
    QCOMPARE(client.hasAnswers.at(0), !first.isEmpty());
    if (expectedFirst < 0) {
        // Nothing is answered about the current period, and since the agenda
        // stays empty every question asks the server again.
        QCOMPARE(client.currentAnswers.size(), 0);
        // One request for each of the two questions: an empty copy does not count as an answer
        // that can be reused.
        QCOMPARE(periodRequests(), 2);
        QCOMPARE(client.current(), qint64(-1));
        return;
    }
    QTRY_COMPARE(client.currentAnswers.size(), 1);
    QCOMPARE(client.currentAnswers.at(0).first, 0u);
    QCOMPARE(qint64(client.currentAnswers.at(0).second.id), expectedFirst);
    // The id is also copied to bizid. The speaker below is ten times the id, which proves that the
    // speakers belong to this period.
    QCOMPARE(client.currentAnswers.at(0).second.bizid, uint32_t(expectedFirst));
    QCOMPARE(client.currentAnswers.at(0).second.title, QStringLiteral("Period %1").arg(expectedFirst));
    QCOMPARE(client.currentAnswers.at(0).second.speakers.value(0).id, uint32_t(expectedFirst * 10));

    if (!then.isEmpty()) {
        // The agenda changes on the server, which tells the room that a period
        // is in progress now: the client reads it again without asking.
        const int before = periodRequests();
        // Changes the server's data directly. setPeriods() would also announce an update, which
        // empties the client's copy, and the rows about keeping the current period need that copy
        // intact.
        m_fixture->server().state<DevAgendaState>().agendas[kRoom].periods = agendaJson(then);
        m_fixture->server().pushToRoom(kRoom, json{{"type", "ROOM_PERIODS_SET_INPROGRESS"}});
        QTRY_COMPARE(periodRequests(), before + 1);
        QTRY_COMPARE(client.current(), expectedThen);
        // The fetched agenda is merged into the copy and does not replace it. In the last row 12
        // is missing from the new agenda but stays, and 15 is added: three periods become four.
        QCOMPARE(client.agenda->periods().size(), first.size() + (expectedThen == 15 ? 1 : 0));
    }
    // The signal has to agree with the cached value just checked. In rows without a second step
    // this repeats the first answer.
    client.kernel.call([&] { client.agenda->getCurrentPeriod(); });
    QTRY_COMPARE(client.currentAnswers.size(), 2);
    QCOMPARE(qint64(client.currentAnswers.at(1).second.id), expectedThen);
}

void TestRoomBizService::answersFromCache_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");

    QTest::newRow("English interface") << 1 << QStringLiteral("Session 1");
    QTest::newRow("Chinese interface") << 0 << QStringLiteral("Period 1");
}

// The first question fetches in the interface language; later ones are
// answered from the copy.
void TestRoomBizService::answersFromCache()
{
    QFETCH(int, language);
    QFETCH(QString, title);

    DevAgendaApi agenda(m_fixture->server());
    agenda.setPeriods(kRoom, agendaJson({{1, false}, {2, true}}));
    // A second set for English beside the one above. Only the title prefix differs, so the title
    // shows which set was fetched.
    agenda.setPeriods(kRoom, agendaJson({{1, false}, {2, true}}, "Session"), QStringLiteral("en"));
    AgendaClient client(language);
    QVERIFY(client.join());

    client.kernel.call([&] { client.agenda->hasPeriods(); });
    QTRY_COMPARE(client.hasAnswers.size(), 1);
    QCOMPARE(periodRequests(), 1);
    client.kernel.call([&] {
        client.agenda->hasPeriods();
        client.agenda->getPeriods();
        client.agenda->getCurrentPeriod();
    });
    // The current period is asked for last, and queued signals arrive in the order they were sent.
    // Once this answer is in, the two before it are in as well and can be checked without waiting.
    QTRY_COMPARE(client.currentAnswers.size(), 1);
    QCOMPARE(client.hasAnswers, (QList<bool>{true, true}));
    QCOMPARE(client.periodsAnswers.size(), 1);
    QCOMPARE(client.periodsAnswers.at(0).first, 0u);
    QCOMPARE(client.periodsAnswers.at(0).second.keys(), (QList<uint32_t>{1, 2}));
    QCOMPARE(client.periodsAnswers.at(0).second.value(1).title, title);
    QCOMPARE(client.currentAnswers.at(0).second.id, 2u);
    // Still the single request of the first question: the three later ones were all answered from
    // the copy.
    QCOMPARE(periodRequests(), 1);
}

// "ROOM_PERIODS_UPDATE" empties the copy without asking; the next question
// fetches the new agenda. The agenda view's change does the same.
void TestRoomBizService::updatePushRefetches()
{
    DevAgendaApi agenda(m_fixture->server());
    agenda.setPeriods(kRoom, agendaJson({{1, true}, {2, false}}));
    AgendaClient client(1);
    QVERIFY(client.join());
    client.kernel.call([&] { client.agenda->getCurrentPeriod(); });
    QTRY_COMPARE(client.currentAnswers.size(), 1);
    QCOMPARE(client.currentAnswers.at(0).second.id, 1u);

    // Setting the agenda while the client is in the room also sends the update push. The client
    // drops its copy at that point, and the request count stays at 1 until the next question.
    agenda.setPeriods(kRoom, agendaJson({{1, false}, {2, false}, {3, true}}));
    QTRY_VERIFY(client.agenda->periods().isEmpty());
    QCOMPARE(client.current(), qint64(-1));
    QCOMPARE(periodRequests(), 1);

    client.kernel.call([&] { client.agenda->getCurrentPeriod(); });
    QTRY_COMPARE(client.currentAnswers.size(), 2);
    QCOMPARE(client.currentAnswers.at(1).second.id, 3u);
    QCOMPARE(periodRequests(), 2);

    // Announces the change with a signal and empties the copy, so the next question would have to
    // fetch again.
    client.kernel.call([&] { client.agenda->changedAgendaShow(); });
    QTRY_COMPARE(client.showChanges, 1);
    QVERIFY(client.agenda->periods().isEmpty());
}

// A refusal empties the agenda: no periods, no current period.
void TestRoomBizService::refusedReplyEmpties()
{
    DevAgendaApi(m_fixture->server()).setPeriods(kRoom, agendaJson({{1, true}}));
    AgendaClient client(1);
    QVERIFY(client.join());
    // Fills the copy first, so that the refusal below has something to empty.
    client.kernel.call([&] { client.agenda->hasPeriods(); });
    QTRY_COMPARE(client.hasAnswers.size(), 1);
    QCOMPARE(client.current(), qint64(1));

    // From here on the same path answers with an error. The push that follows makes the client
    // fetch again and run into it.
    m_fixture->server().http().route("GET", kPeriodsPath, [](const HttpRequest &) {
        return DevServer::errorReply(kDevErrRoomNotExist, QStringLiteral("refused"));
    });
    m_fixture->server().pushToRoom(kRoom, json{{"type", "ROOM_PERIODS_SET_INPROGRESS"}});
    QTRY_VERIFY(client.agenda->periods().isEmpty());
    QCOMPARE(client.current(), qint64(-1));

    client.kernel.call([&] {
        client.agenda->getPeriods();
        client.agenda->getCurrentPeriod();
        client.agenda->hasPeriods();
    });
    QTRY_COMPARE(client.hasAnswers.size(), 2);
    QCOMPARE(client.hasAnswers.at(1), false);
    QTRY_COMPARE(client.periodsAnswers.size(), 1);
    // The answer about the periods passes on the server's error code together with an empty map,
    // so a caller can tell a refusal from an agenda that is merely empty.
    QCOMPARE(client.periodsAnswers.at(0).first, uint32_t(kDevErrRoomNotExist));
    QVERIFY(client.periodsAnswers.at(0).second.isEmpty());
    // Silence cannot be waited for, so this is checked only after the other two answers have
    // arrived.
    QCOMPARE(client.currentAnswers.size(), 0);
}

void TestRoomBizService::seededAgenda_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("chairs");

    QTest::newRow("English") << 1 << QStringList{"Opening", "Workshop", "Closing"}
                             << QStringLiteral("Chairs");
    QTest::newRow("Chinese") << 0 << QStringList{"开幕", "工作坊", "闭幕"} << QStringLiteral("主席");
}

// The development room comes with an agenda in both languages, so that the
// agenda and the speech schedule have something to show: the opening is in
// progress and holds speeches, a sub-period line and a disabled speech.
void TestRoomBizService::seededAgenda()
{
    QFETCH(int, language);
    QFETCH(QStringList, titles);
    QFETCH(QString, chairs);

    // No agenda is set here: the test reads the one a new server brings along for the room.
    AgendaClient client(language);
    QVERIFY(client.join());
    client.kernel.call([&] { client.agenda->getPeriods(); });
    QTRY_COMPARE(client.periodsAnswers.size(), 1);
    QCOMPARE(client.periodsAnswers.at(0).first, 0u);
    const QMap<uint32_t, Period> periods = client.periodsAnswers.at(0).second;
    QStringList shown;
    for (const Period &period : periods) {
        shown << period.title;
    }
    // The map is ordered by id, so the titles have to match in that order. This check also stops
    // the test if no periods came, before first() is called on an empty map.
    QCOMPARE(shown, titles);
    const Period opening = periods.first();
    QVERIFY(opening.inprogress);
    QCOMPARE(opening.chairsname, chairs);
    QVERIFY(!opening.chairs.isEmpty());
    int speeches = 0;
    int others = 0;
    int disabled = 0;
    for (const Speaker &speaker : opening.speakers) {
        // A displaystyle of 0 counts as a speech and any other value as a different kind of line.
        // disabled is counted independently, so the one disabled entry is among the four lines and
        // not a fifth.
        speaker.displaystyle == 0 ? ++speeches : ++others;
        disabled += speaker.disabled != 0;
    }
    QCOMPARE(speeches, 3);
    QCOMPARE(others, 1);
    QCOMPARE(disabled, 1);
}

QTEST_GUILESS_MAIN(TestRoomBizService)

#include "tst_roombizservice.moc"
