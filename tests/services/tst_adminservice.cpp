/*
 * Runs the real room, signalling and admin services of two clients against a development server in
 * the same process and checks what a host operation does at both ends. A Meeting starts the
 * server, then a host and a member, each a Participant with a kernel thread of its own. The tests
 * call a service on that thread and then wait on the test thread for the recorded request, the
 * result signal, the member's notice and the changed server state. The rows of hostOperations()
 * share one meeting that is reset before each row; the other tests start their own.
 */
#include "devserverfixture.h"

#include "base/events.h"
#include "devserver/adminapi.h"
#include "devserver/agendaapi.h"
#include "devserver/roomapi.h"
#include "services/adminservice.h"
#include "services/roomservice.h"
#include "services/siglingservice.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Room and password are the ones the server is seeded with, so joining and authenticating work
// without any setup in the tests.
const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
const QString kAdminPassword = QString::fromLatin1(kDevSeedAdminPassword);
// This peer is only a record on the server, so kicking it leaves both real clients in the room.
// The blacklist holds its appid and not its number, which is why the rows look for kDummyApp
// there.
constexpr uint32_t kDummyId = 777;
const QString kDummyApp = QStringLiteral("dummy-installation");

// One client with the room, signalling and admin services on its kernel
// thread. The admin results and some room signals are written into `results`
// and `roomLog` on the test thread.
class Participant
{
public:
    Participant()
        : room(new RoomService)
        , sigling(new SiglingService)
        , admin(new AdminService)
    {
        kernel.add<IRoomService>(room);
        kernel.add<ISiglingService>(sigling);
        kernel.add<IAdminService>(admin);
        // Connected before the kernel starts, so no signal of the services can come too early to
        // be logged.
        watch();
        kernel.start();
    }

    // Returns false when the room service is not joined within 5 seconds. The wait keeps the test
    // thread's event loop running, so queued signals are logged meanwhile.
    bool join(const QString &name)
    {
        kernel.call([=] { room->join(kRoom, name, QString()); });
        return QTest::qWaitFor([this] { return room->isJoin(); }, 5000);
    }
    uint32_t id() { return room->getCurrentId(); }
    // An empty call that takes its turn on the kernel thread, so that what was queued there before
    // is handled by the time the test reads a flag.
    void sync() { kernel.call([] {}); }

    // Declared first and so destroyed last: context has dropped its connections before the kernel
    // and its services go.
    TestKernel kernel;
    RoomService *room;
    SiglingService *sigling;
    AdminService *admin;
    QObject context;
    // An entry is the signal's name, the error code and any further arguments, joined by colons,
    // such as "sigAuthRet:0".
    QStringList results;
    QStringList roomLog;

private:
    void watch()
    {
        // The signals come from the kernel thread, while context belongs to the test thread.
        // Queued delivery means both logs are touched by one thread only and need no lock, but
        // they grow only while the test thread runs its event loop.
        const auto q = Qt::QueuedConnection;
        auto add = [this](const QString &entry) { results << entry; };
        // Builds the slot for one signal: code("sigAuthRet") turns error code 6001 into
        // "sigAuthRet:6001". The slot keeps the bare pointer, so the name has to be a string
        // literal.
        auto code = [add](const char *name) {
            return [add, name](uint32_t errcode) { add(QStringLiteral("%1:%2").arg(name).arg(errcode)); };
        };
// Taking the text from the signal's own name keeps the log entry and the connection in step when a
// signal is renamed.
#define WATCH(signal) QObject::connect(admin, &IAdminService::signal, &context, code(#signal), q)
        WATCH(sigAuthRet);
        WATCH(sigSetPeerCameraRet);
        WATCH(sigSetPeerAudioRet);
        WATCH(sigSetPeerShareRet);
        WATCH(sigSetPeerWordsRet);
        WATCH(sigSetPeerNameRet);
        WATCH(sigSetAllWordsRet);
        WATCH(sigSetAllAudioRet);
        WATCH(sigChickOutRet);
        WATCH(sigCloseMeetingRet);
        WATCH(sigSetPeerBlackRet);
        WATCH(sigChangeRoomNameRet);
        WATCH(sigChangeRoomPassRet);
        WATCH(sigChangeRoomJoinAbleRet);
        WATCH(sigSetRoomFocusRet);
        WATCH(sigSetRoomFocusStreamRet);
        WATCH(sigSetRoomLayoutFollowRet);
        WATCH(sigSetRoomLayoutRet);
        WATCH(sigSetRoomHideNoCameraRet);
        WATCH(sigSetRoomVideoStyleRet);
        WATCH(sigSetRoomVideoMarginRet);
        WATCH(sigSetPeerUnionHostRet);
        WATCH(sigSetPeerHostRet);
        WATCH(sigSetCurrentPeriodRet);
        WATCH(sigSetPeerAppDataRet);
#undef WATCH
        // Both texts go in through one arg(a, b) call, so a "%4" inside the first is not replaced
        // by the second.
        auto texts = [add](const char *name) {
            return [add, name](uint32_t errcode, const QString &a, const QString &b) {
                add(QStringLiteral("%1:%2:%3:%4").arg(name).arg(errcode).arg(a, b));
            };
        };
        QObject::connect(admin, &IAdminService::sigSetRoomBackgroundRet, &context,
                         texts("sigSetRoomBackgroundRet"), q);
        QObject::connect(admin, &IAdminService::sigSetRoomInfoRet, &context,
                         texts("sigSetRoomInfoRet"), q);
        // Puts the whole JSON reply into the entry, so a row can compare code and content as one
        // string.
        auto reply = [add](const char *name) {
            return [add, name](uint32_t errcode, const json &value) {
                add(QStringLiteral("%1:%2:%3").arg(name).arg(errcode).arg(jsonToQString(value)));
            };
        };
        QObject::connect(admin, &IAdminService::sigGetRoomInfoRet, &context,
                         reply("sigGetRoomInfoRet"), q);
        QObject::connect(admin, &IAdminService::sigGetRoomPswRet, &context,
                         reply("sigGetRoomPswRet"), q);

        // Flags come out as numbers, since arg() prints a bool as 0 or 1: "audio:12:0" means peer
        // 12 may no longer speak.
        auto log = [this](const QString &entry) { roomLog << entry; };
        QObject::connect(room, &IRoomService::sigJoinRet, &context,
                         [log](uint32_t e) { log(QStringLiteral("join:%1").arg(e)); }, q);
        QObject::connect(room, &IRoomService::sigCmdPeerOut, &context,
                         [log](const PeerInfo &p) { log(QStringLiteral("out:%1").arg(p.id)); }, q);
        QObject::connect(room, &IRoomService::sigCmdPeerAudio, &context,
                         [log](const PeerInfo &p) {
                             log(QStringLiteral("audio:%1:%2").arg(p.id).arg(p.canspeak));
                         }, q);
        QObject::connect(room, &IRoomService::sigCmdAllAudio, &context,
                         [log](bool on) { log(QStringLiteral("allAudio:%1").arg(on)); }, q);
    }
};

// A server with a host (the first to join the room) and a member.
struct Meeting
{
    bool start()
    {
        if (!fixture.start()) {
            return false;
        }
        // Written once the server runs and before the first client is built, so both clients find
        // the settings when they start.
        fixture.writeClientSettings();
        host = std::make_unique<Participant>();
        member = std::make_unique<Participant>();
        // The && fixes the order and stops at the first failure: the member joins only after the
        // host is in, which makes the host the first in the room.
        return host->join(QStringLiteral("Host")) && member->join(QStringLiteral("Member"));
    }
    DevServer &server() { return fixture.server(); }
    // Gives the server's own record, not a copy: a write through it changes the server at once and
    // tells no client. The lookup is dereferenced directly, so the room has to exist.
    DevRoom &room() { return *DevRoomApi(server()).room(kRoom); }
    // Null once the peer has left or was kicked, which the kick checks rely on. The pointer leads
    // into live server state, so look it up again after an operation.
    DevPeer *peer(uint32_t id) { return DevRoomApi(server()).peer(id); }
    QList<DevAdminRequest> requests() { return server().state<DevAdminState>().requests; }

    // Declared before the clients, so the server outlives them and they still have it while they
    // shut down.
    DevServerFixture fixture;
    std::unique_ptr<Participant> host;
    std::unique_ptr<Participant> member;
};

// The rows are built before the meeting exists, so the ids are not known yet. The functions of a
// row get them as an argument when the row runs.
struct Ids
{
    uint32_t host = 0;
    uint32_t member = 0;
};

// One host operation: what the host calls, what reaches the server, what the
// host is answered, what the member hears and what changed.
struct AdminCase
{
    // Runs on the host's kernel thread.
    std::function<void(AdminService *, const Ids &)> call;
    QString method; // "POST", "GET", or "SIG" for a signalling message to the member
    QString path;   // the request path as it arrives, or the signalling command
    // May be null except for "SIG": a POST is then expected to carry the text "null", a GET an
    // empty body.
    std::function<json(const Ids &)> body;
    QString result; // the host's result signal, empty: none
    QString push;   // the notice type the member receives, empty: none
    // Evaluated once on the test thread after the waits, not retried, so it must hold as soon as
    // the result and the push are in.
    std::function<bool(Meeting &, const Ids &)> effect;
};

// adminPath("peer/audio") gives "/api/rtc/admin/peer/audio".
QString adminPath(const char *path)
{
    return QStringLiteral("/api/rtc/admin/%1").arg(QLatin1String(path));
}

// Searches all system notices recorded since the last clear, so notices of other types around the
// wanted one do no harm.
bool anyPush(EventRecorder *recorder, const QString &type)
{
    for (const RecordedEvent &event : recorder->events(EventType::SysPush)) {
        if (JsonRead::text(event.data, "type") == type) {
            return true;
        }
    }
    return false;
}

} // namespace

// Needed to pass AdminCase through a data column and QFETCH. It has to stand outside the unnamed
// namespace and before the first use.
Q_DECLARE_METATYPE(AdminCase)

class TestAdminService : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();

    void hostOperations_data();
    void hostOperations();
    void muteReachesMember();
    void refusedUnlessHost_data();
    void refusedUnlessHost();
    void kickOut_data();
    void kickOut();
    void authorisationFollowsOwnRole();

private:
    void resetTableRoom();

    // Created by the first row of hostOperations() that runs and kept for the rest, which saves a
    // server start and two joins per row.
    std::unique_ptr<Meeting> m_table;
};

// Qt calls this after the last test function, so the shared meeting lives on beside those that the
// later tests start.
void TestAdminService::cleanupTestCase()
{
    m_table.reset();
}

// Lists the operations in an order that matters: the first rows build on each other's
// authentication, and the last two give the host role away and end the meeting.
void TestAdminService::hostOperations_data()
{
    QTest::addColumn<AdminCase>("op");

    using A = AdminService;
    // For the signalling and GET rows, where the message or the reply is all there is to check.
    auto none = [](Meeting &, const Ids &) { return true; };
    auto enable = [](const Ids &) { return json{{"type", "request"}, {"action", "enable"}}; };
    // Key and value are captured by copy, because the check runs long after this function has
    // returned. A missing key reads as null and so fails the comparison. The key must be a string
    // literal, as only its pointer is kept.
    auto setting = [](const char *key, json value) {
        return [key, value](Meeting &m, const Ids &) { return m.room().settings.value(key, json()) == value; };
    };

    // Authentication first: the flag and the client's view of its role
    // carry over from row to row here.
    QTest::newRow("auth") << AdminCase{
        [](A *a, const Ids &) { a->auth(kAdminPassword); }, "POST", adminPath("auth"),
        [](const Ids &) { return json{{"adminpass", kAdminPassword.toStdString()}}; },
        "sigAuthRet:0", "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.peer(ids.host)->role == 1 && m.host->admin->isAuth(); }};
    // The path has to be spelled just as the service sends it. The reset has put the server's role
    // back to 1, so the 2 can only come from this request.
    QTest::newRow("authUnion") << AdminCase{
        [](A *a, const Ids &) { a->authUnion(kAdminPassword); }, "POST", adminPath("unoinHost"),
        [](const Ids &) { return json{{"adminpass", kAdminPassword.toStdString()}}; },
        "sigAuthRet:0", "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.peer(ids.host)->role == 2 && m.host->admin->isAuth(); }};
    // Needs the authUnion row before it. The client then sees itself in role 2, so asking to be
    // host still sends a request; right after a successful auth() as host it would send nothing
    // and the wait would time out.
    QTest::newRow("auth refused keeps the flag") << AdminCase{
        [](A *a, const Ids &) { a->auth(QStringLiteral("wrong")); }, "POST", adminPath("auth"),
        [](const Ids &) { return json{{"adminpass", "wrong"}}; }, "sigAuthRet:6001", QString(),
        [](Meeting &m, const Ids &) { return m.host->admin->isAuth(); }};

    // The permission rows switch a flag off, because the reset switches them all on: a false
    // afterwards must come from the request.
    QTest::newRow("setPeerCamera") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerCamera(ids.member, false); }, "POST", adminPath("peer/camera"),
        [](const Ids &ids) { return json{{"peerid", ids.member}, {"cancamera", false}}; },
        "sigSetPeerCameraRet:0", "CMD_PEER_CAMERA",
        [](Meeting &m, const Ids &ids) { return !m.peer(ids.member)->cancamera; }};
    QTest::newRow("requirePeerCamera") << AdminCase{
        [](A *a, const Ids &ids) { a->requirePeerCamera(ids.member); }, "SIG", "require_camera", enable,
        QString(), QString(), none};
    QTest::newRow("requirePeerMicrophone") << AdminCase{
        [](A *a, const Ids &ids) { a->requirePeerMicrophone(ids.member); }, "SIG", "require_microphone",
        enable, QString(), QString(), none};
    // Here the action is the number passed in, where the two rows above send the word "enable".
    QTest::newRow("setVideoClarity") << AdminCase{
        [](A *a, const Ids &ids) { a->setVideoClarity(ids.member, 3); }, "SIG", "video_clarity",
        [](const Ids &) { return json{{"type", "request"}, {"action", 3}}; }, QString(), QString(), none};
    QTest::newRow("setPeerAudio") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerAudio(ids.member, false); }, "POST", adminPath("peer/audio"),
        [](const Ids &ids) { return json{{"peerid", ids.member}, {"canspeak", false}}; },
        "sigSetPeerAudioRet:0", "CMD_PEER_AUDIO",
        [](Meeting &m, const Ids &ids) { return !m.peer(ids.member)->canspeak; }};
    QTest::newRow("setPeerShare") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerShare(ids.member, false); }, "POST", adminPath("peer/share"),
        [](const Ids &ids) { return json{{"peerid", ids.member}, {"canshare", false}}; },
        "sigSetPeerShareRet:0", "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return !m.peer(ids.member)->canshare; }};
    QTest::newRow("setPeerWords") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerWords(ids.member, false); }, "POST", adminPath("peer/words"),
        [](const Ids &ids) { return json{{"peerid", ids.member}, {"canwords", false}}; },
        "sigSetPeerWordsRet:0", "CMD_PEER_WORDS",
        [](Meeting &m, const Ids &ids) { return !m.peer(ids.member)->canwords; }};
    // The non-ASCII letter checks the encoding all the way, from the request body to the name
    // stored on the server.
    QTest::newRow("setPeerName") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerName(ids.member, QStringLiteral("Zoë")); }, "POST",
        adminPath("peer/name"), [](const Ids &ids) { return json{{"peerid", ids.member}, {"name", "Zoë"}}; },
        "sigSetPeerNameRet:0", "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.peer(ids.member)->displayname == QStringLiteral("Zoë"); }};
    // The switch for the whole room spares the host, so its own flag must still be true. The same
    // goes for setAllAudio below.
    QTest::newRow("setAllWords") << AdminCase{
        [](A *a, const Ids &) { a->setAllWords(false); }, "POST", adminPath("room/allWords"),
        [](const Ids &) { return json{{"canwords", false}}; }, "sigSetAllWordsRet:0", "CMD_ALL_WORDS",
        [](Meeting &m, const Ids &ids) { return !m.peer(ids.member)->canwords && m.peer(ids.host)->canwords; }};
    QTest::newRow("setAllAudio") << AdminCase{
        [](A *a, const Ids &) { a->setAllAudio(false); }, "POST", adminPath("room/allAudio"),
        [](const Ids &) { return json{{"canspeak", false}}; }, "sigSetAllAudioRet:0", "CMD_ALL_AUDIO",
        [](Meeting &m, const Ids &ids) { return !m.peer(ids.member)->canspeak && m.peer(ids.host)->canspeak; }};
    QTest::newRow("chickOutPeer, one-argument slot") << AdminCase{
        [](A *a, const Ids &) {
            // Calls the slot by name with a single argument, so the flag left out must reach the
            // server as false. The connection can be direct, since the row already runs on the
            // service's thread.
            QMetaObject::invokeMethod(a, "chickOutPeer", Qt::DirectConnection, Q_ARG(uint32_t, kDummyId));
        },
        "POST", adminPath("peer/chickout"), [](const Ids &) { return json{{"peerid", kDummyId}, {"black", false}}; },
        "sigChickOutRet:0", "CMD_PEER_OUT",
        [](Meeting &m, const Ids &) { return !m.peer(kDummyId) && m.room().blacklist.isEmpty(); }};
    // The row before removed the dummy; resetTableRoom() has put it back, so it can be kicked
    // again.
    QTest::newRow("chickOutPeer with blacklist") << AdminCase{
        [](A *a, const Ids &) { a->chickOutPeer(kDummyId, true); }, "POST", adminPath("peer/chickout"),
        [](const Ids &) { return json{{"peerid", kDummyId}, {"black", true}}; }, "sigChickOutRet:0",
        "CMD_PEER_OUT",
        [](Meeting &m, const Ids &) { return !m.peer(kDummyId) && m.room().blacklist.contains(kDummyApp); }};
    // Blacklisting alone does not remove anyone: the peer must still be in the room, unlike after
    // chickOutPeer() with the flag set.
    QTest::newRow("setPeerBlack") << AdminCase{
        [](A *a, const Ids &) { a->setPeerBlack(kDummyId); }, "POST", adminPath("peer/black"),
        [](const Ids &) { return json{{"peerid", kDummyId}}; }, "sigSetPeerBlackRet:0", QString(),
        [](Meeting &m, const Ids &) { return m.peer(kDummyId) && m.room().blacklist.contains(kDummyApp); }};
    QTest::newRow("changeRoomName") << AdminCase{
        [](A *a, const Ids &) { a->changeRoomName(QStringLiteral("Board")); }, "POST", adminPath("room/name"),
        [](const Ids &) { return json{{"roomname", "Board"}}; }, "sigChangeRoomNameRet:0", "ROOM_INFO_UPDATE",
        [](Meeting &m, const Ids &) { return m.room().roomname == QStringLiteral("Board"); }};
    // The server stores what arrives under "roomname" on this path as the password, so the key
    // can't be changed on one side alone.
    QTest::newRow("changeRoomPass under the name key") << AdminCase{
        [](A *a, const Ids &) { a->changeRoomPass(QStringLiteral("s3cret")); }, "POST", adminPath("room/pass"),
        [](const Ids &) { return json{{"roomname", "s3cret"}}; }, "sigChangeRoomPassRet:0", QString(),
        [](Meeting &m, const Ids &) { return m.room().password == QStringLiteral("s3cret"); }};
    QTest::newRow("setRoomJoinAble") << AdminCase{
        [](A *a, const Ids &) { a->setRoomJoinAble(false); }, "POST", adminPath("room/joinAble"),
        [](const Ids &) { return json{{"joinable", false}}; }, "sigChangeRoomJoinAbleRet:0",
        "ROOM_INFO_UPDATE", [](Meeting &m, const Ids &) { return !m.room().canjoin; }};
    // The local path comes back only in the host's result signal, as its last part. Mind the two
    // spellings: the type sent is "lessons_bg", the setting it ends up in is "lessonsbg".
    QTest::newRow("setRoomBackground sends no path") << AdminCase{
        [](A *a, const Ids &) {
            a->setRoomBackground(QStringLiteral("lessons_bg"), QStringLiteral("https://cdn/bg.png"),
                                 QStringLiteral("/home/u/bg.png"));
        },
        "POST", adminPath("room/setroombg"),
        [](const Ids &) { return json{{"type", "lessons_bg"}, {"url", "https://cdn/bg.png"}}; },
        "sigSetRoomBackgroundRet:0:https://cdn/bg.png:/home/u/bg.png", "ROOM_INFO_UPDATE",
        setting("lessonsbg", "https://cdn/bg.png")};
    // The flag and the id become one setting on the server: focus true with the member's id is
    // stored as "focuspeer" holding that id.
    QTest::newRow("setRoomFocus") << AdminCase{
        [](A *a, const Ids &ids) { a->setRoomFocus(true, ids.member); }, "POST", adminPath("room/focus"),
        [](const Ids &ids) { return json{{"focus", true}, {"peerid", ids.member}}; }, "sigSetRoomFocusRet:0",
        "ROOM_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.room().settings.value("focuspeer", json()) == json(ids.member); }};
    QTest::newRow("setRoomFocusStream") << AdminCase{
        [](A *a, const Ids &) { a->setRoomFocusStream(true, QStringLiteral("s-windows-video-9")); }, "POST",
        adminPath("room/focusStream"),
        [](const Ids &) { return json{{"focus", true}, {"streamid", "s-windows-video-9"}}; },
        "sigSetRoomFocusStreamRet:0", "ROOM_INFO_UPDATE", setting("focusstream", "s-windows-video-9")};
    QTest::newRow("setRoomLayoutFollow") << AdminCase{
        [](A *a, const Ids &) { a->setRoomLayoutFollow(true); }, "POST", adminPath("room/layoutFollow"),
        [](const Ids &) { return json{{"follow", true}}; }, "sigSetRoomLayoutFollowRet:0", "ROOM_INFO_UPDATE",
        setting("roomlayoutfollow", true)};
    // The enum goes over the wire as its number, so this row pins FloatTiling to 4; renumbering
    // the enum would change what the server gets. setRoomVideoStyle below does the same for its
    // style 1.
    QTest::newRow("setRoomLayout") << AdminCase{
        [](A *a, const Ids &) { a->setRoomLayout(FloatTiling); }, "POST", adminPath("room/layout"),
        [](const Ids &) { return json{{"layout", 4}}; }, "sigSetRoomLayoutRet:0", "ROOM_INFO_UPDATE",
        setting("roomlayout", 4)};
    QTest::newRow("setRoomHideNoCamera") << AdminCase{
        [](A *a, const Ids &) { a->setRoomHideNoCamera(true); }, "POST", adminPath("room/hideNoCamera"),
        [](const Ids &) { return json{{"hide", true}}; }, "sigSetRoomHideNoCameraRet:0", "ROOM_INFO_UPDATE",
        setting("hidenocamera", true)};
    QTest::newRow("setRoomVideoStyle") << AdminCase{
        [](A *a, const Ids &) { a->setRoomVideoStyle(Room::VedioMargins); }, "POST",
        adminPath("room/videoStyle"), [](const Ids &) { return json{{"style", 1}}; },
        "sigSetRoomVideoStyleRet:0", "ROOM_INFO_UPDATE", setting("videostyle", 1)};
    QTest::newRow("setRoomVideoMargin") << AdminCase{
        [](A *a, const Ids &) { a->setRoomVideoMargin(QStringLiteral("10,20,30,40")); }, "POST",
        adminPath("room/videoMargin"), [](const Ids &) { return json{{"margin", "10,20,30,40"}}; },
        "sigSetRoomVideoMarginRet:0", "ROOM_INFO_UPDATE",
        [](Meeting &m, const Ids &) {
            // Pins the order of the four numbers: "10,20,30,40" is read as top 10, left 20, bottom
            // 30 and right 40.
            const json &s = m.room().settings;
            return s.value("videomargintop", 0) == 10 && s.value("videomarginleft", 0) == 20
                   && s.value("videomarginbottom", 0) == 30 && s.value("videomarginright", 0) == 40;
        }};
    QTest::newRow("setCurrentPeriod") << AdminCase{
        [](A *a, const Ids &) { a->setCurrentPeriod(2); }, "POST", adminPath("room/currentBiz"),
        [](const Ids &) { return json{{"bizId", 2}}; }, "sigSetCurrentPeriodRet:0",
        "ROOM_PERIODS_SET_INPROGRESS",
        [](Meeting &m, const Ids &) {
            // Period 2 is the second in the list, so index 1 must be in progress and index 0 not.
            // Each default is the opposite of what is expected, so a missing key fails the row.
            const json periods = DevAgendaApi(m.server()).periods(kRoom, QStringLiteral("zh"));
            return periods.at(0).value("inprogress", true) == false && periods.at(1).value("inprogress", false);
        }};
    // The app data is JSON wrapped in a string and is compared letter for letter, so neither side
    // may parse it and write it anew.
    QTest::newRow("setPeerAppData, outside the admin paths") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerAppData(ids.member, QStringLiteral("{\"seat\":3}")); }, "POST",
        QStringLiteral("/api/rtc/peer/appdata"),
        [](const Ids &ids) { return json{{"peerid", ids.member}, {"appdata", "{\"seat\":3}"}}; },
        "sigSetPeerAppDataRet:0", "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.peer(ids.member)->appdata == QStringLiteral("{\"seat\":3}"); }};
    // The value travels as the text "1", is stored by the server as the boolean true, and comes
    // back unchanged as text in the result signal.
    QTest::newRow("setRoomInfo") << AdminCase{
        [](A *a, const Ids &) { a->setRoomInfo(QStringLiteral("isrecord"), QStringLiteral("1")); }, "POST",
        adminPath("room/setroominfo"),
        [](const Ids &) { return json{{"items", {"isrecord"}}, {"params", {{"isrecord", "1"}}}}; },
        "sigSetRoomInfoRet:0:isrecord:1", "ROOM_INFO_UPDATE", setting("isrecord", true)};
    // The expected reply depends on the reset: the three flags were erased and so read 0, and the
    // cleared password reads null. Its keys are in alphabetical order.
    QTest::newRow("getRoomInfo") << AdminCase{
        [](A *a, const Ids &) { a->getRoomInfo(); }, "GET", adminPath("room/roominfo"), nullptr,
        "sigGetRoomInfoRet:0:{\"errcode\":0,\"room\":{\"adminpass\":\"admin123\",\"isrecord\":0,"
        "\"isshowagenda\":0,\"isspeakfocus\":0,\"roompass\":null}}",
        QString(), none};
    QTest::newRow("getRoomPsw") << AdminCase{
        [](A *a, const Ids &) { a->getRoomPsw(); }, "GET", adminPath("room/roompwd"), nullptr,
        "sigGetRoomPswRet:0:{\"errcode\":0,\"room\":{\"roompass\":null}}", QString(), none};
    QTest::newRow("setPeerUnionHost") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerUnionHost(true, ids.member); }, "POST",
        adminPath("peer/unionHost"), [](const Ids &ids) { return json{{"peerid", ids.member}, {"raise", true}}; },
        "sigSetPeerUnionHostRet:0", "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.peer(ids.member)->role == 2; }};
    // This can cost the host's client its role, and the reset restores role 1 on the server only.
    // A row added after this one can't count on the client's authorisation flag.
    QTest::newRow("setPeerHost hands the role over") << AdminCase{
        [](A *a, const Ids &ids) { a->setPeerHost(ids.member); }, "POST", adminPath("peer/host"),
        [](const Ids &ids) { return json{{"peerid", ids.member}}; }, "sigSetPeerHostRet:0",
        "MEMBER_INFO_UPDATE",
        [](Meeting &m, const Ids &ids) { return m.peer(ids.member)->role == 1 && m.peer(ids.host)->role == 0; }};
    // Last: it ends the meeting.
    QTest::newRow("closeMeeting posts null") << AdminCase{
        [](A *a, const Ids &) { a->closeMeeting(); }, "POST", adminPath("room/closemeeting"), nullptr,
        "sigCloseMeetingRet:0", "CMD_ALL_CLOSE", [](Meeting &m, const Ids &) { return m.room().peers.isEmpty(); }};
}

// Each row starts from the same room: roles, flags, password, settings and a
// linkless third peer put back without pushes.
void TestAdminService::resetTableRoom()
{
    DevRoom &room = m_table->room();
    for (DevPeer &peer : room.peers) {
        // Written straight into the server's records, so the clients keep the roles they last
        // heard of, which the authentication rows use.
        peer.role = peer.id == m_table->host->id() ? 1 : 0;
        peer.canspeak = peer.canshare = peer.canwords = peer.cancamera = true;
    }
    // Missing only after a row that kicked it. Otherwise the record stays, with role and
    // permissions already put back by the loop above.
    if (!room.peers.contains(kDummyId)) {
        DevPeer dummy;
        dummy.id = kDummyId;
        dummy.displayname = QStringLiteral("Dummy");
        dummy.appid = kDummyApp;
        room.peers.insert(kDummyId, dummy);
    }
    room.blacklist.clear();
    room.password.clear();
    room.canjoin = true;
    // Only the keys that show up in the getRoomInfo reply are erased. Other settings last from row
    // to row, so a new row must not expect them to be unset.
    for (const char *key : {"isrecord", "isshowagenda", "isspeakfocus"}) {
        room.settings.erase(key);
    }
    // The row waits for exactly one request, one result or one signalling event, so leftovers of
    // the row before would upset the counts.
    m_table->server().state<DevAdminState>().requests.clear();
    m_table->member->kernel.recorder()->clear();
    m_table->host->results.clear();
}

// Follows one operation through its stations: the call, what arrived at the server or the member,
// the host's result, the member's notice and at last the state on the server.
void TestAdminService::hostOperations()
{
    QFETCH(AdminCase, op);
    if (!m_table) {
        m_table = std::make_unique<Meeting>();
        QVERIFY(m_table->start());
    }
    resetTableRoom();
    const Ids ids{m_table->host->id(), m_table->member->id()};
    // An id of 0 means the client is not in the room, and nothing after this would make sense.
    QVERIFY(ids.host != 0 && ids.member != 0);
    AdminService *admin = m_table->host->admin;
    // op and ids can be captured by reference, because call() comes back only after the operation
    // has run.
    m_table->host->kernel.call([&] { op.call(admin, ids); });

    EventRecorder *heard = m_table->member->kernel.recorder();
    // Signalling goes to the member's client and leaves no admin request, so the member's recorder
    // is checked instead. Such a row must have a body function, as it is called here without a
    // test.
    if (op.method == QLatin1String("SIG")) {
        QTRY_COMPARE(heard->count(EventType::Sigling), 1);
        const json message = heard->events(EventType::Sigling).at(0).data;
        QCOMPARE(JsonRead::text(message, "CMD"), op.path);
        QCOMPARE(message.value("BODY", json()), op.body(ids));
        QCOMPARE(message.value("FROM", json()), json(ids.host));
        QCOMPARE(message.value("TO", json()), json(ids.member));
        QCOMPARE(message.value("SCOPE", json()), json(1));
    } else {
        QTRY_COMPARE(m_table->requests().size(), 1);
        const DevAdminRequest request = m_table->requests().at(0);
        QCOMPARE(request.method, op.method);
        QCOMPARE(request.path, op.path);
        // Both sides are compared as text. JSON objects are dumped with sorted keys, so the order
        // in which a row lists them does not matter.
        const QString body = op.body ? QString::fromStdString(op.body(ids).dump())
                                     : (op.method == QLatin1String("POST") ? QStringLiteral("null")
                                                                           : QString());
        QCOMPARE(request.body, body);
    }
    if (!op.result.isEmpty()) {
        // Compares the whole list, so a second result signal is noticed too, not just a wrong one.
        QTRY_COMPARE(m_table->host->results, QStringList{op.result});
    }
    if (!op.push.isEmpty()) {
        QTRY_VERIFY2(anyPush(heard, op.push), qPrintable(op.push));
    }
    // No retry is needed: a row that changes the server has waited for its result by now, and the
    // server sends that after handling the request.
    QVERIFY(op.effect(*m_table, ids));
}

// The member's own client learns its new permissions from the pushes.
void TestAdminService::muteReachesMember()
{
    Meeting meeting;
    QVERIFY(meeting.start());
    Participant &member = *meeting.member;
    const uint32_t self = member.id();
    // Makes sure the later false comes from the mute and is not just where the member started.
    QVERIFY(member.room->getCurrentPeer().canspeak);

    meeting.host->kernel.call([&] { meeting.host->admin->setPeerAudio(self, false); });
    // filter() is case-sensitive, so an "allAudio:" entry is not counted here.
    QTRY_COMPARE(member.roomLog.filter("audio:").size(), 1);
    QCOMPARE(member.roomLog.filter("audio:").first(), QStringLiteral("audio:%1:0").arg(self));
    // Read without waiting, so the room service has to update its own peer before the signal's
    // entry reaches the log.
    QVERIFY(!member.room->getCurrentPeer().canspeak);
    // The answer to the host and the push to the member race each other.
    QTRY_COMPARE(meeting.host->results, QStringList{"sigSetPeerAudioRet:0"});

    // Unmuting everyone also lifts the mute that was set on this one member.
    meeting.host->kernel.call([&] { meeting.host->admin->setAllAudio(true); });
    QTRY_VERIFY(member.roomLog.contains("allAudio:1"));
    QVERIFY(member.room->getCurrentPeer().canspeak);
}

void TestAdminService::refusedUnlessHost_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<uint32_t>("errcode");

    QTest::newRow("member") << 0 << uint32_t(kDevErrHostPermission);
    // Role 2, which authUnion() gives, is enough for both operations, so the code is 0.
    QTest::newRow("co-host") << 2 << 0u;
}

// The server refuses a plain member and the client passes the code on.
void TestAdminService::refusedUnlessHost()
{
    QFETCH(int, role);
    QFETCH(uint32_t, errcode);

    Meeting meeting;
    QVERIFY(meeting.start());
    Participant &member = *meeting.member;
    const uint32_t hostId = meeting.host->id();
    // Set in the server's record only. The member's client is not told, so the outcome shows that
    // the server decides by its own role for the peer.
    meeting.peer(member.id())->role = role;

    member.kernel.call([&] {
        member.admin->setPeerAudio(hostId, false);
        member.admin->changeRoomName(QStringLiteral("Mine"));
    });
    // Two requests are on their way at once, so the test waits for both results and then looks for
    // each without assuming an order.
    QTRY_COMPARE(member.results.size(), 2);
    QVERIFY(member.results.contains(QStringLiteral("sigSetPeerAudioRet:%1").arg(errcode)));
    QVERIFY(member.results.contains(QStringLiteral("sigChangeRoomNameRet:%1").arg(errcode)));
    // With code 0 both changes must have happened: the host can't speak and the room is renamed.
    // With a refusal neither may have, so the host still speaks and the name is another.
    QCOMPARE(meeting.peer(hostId)->canspeak, errcode != 0);
    QCOMPARE(meeting.room().roomname == QStringLiteral("Mine"), errcode == 0);
}

void TestAdminService::kickOut_data()
{
    QTest::addColumn<bool>("black");
    QTest::addColumn<QString>("rejoin");

    QTest::newRow("kicked out") << false << QStringLiteral("join:0");
    // The blacklist shows only at the next join, which is refused with 2002, while a member that
    // was merely kicked gets back in with 0.
    QTest::newRow("kicked out and blacklisted") << true << QStringLiteral("join:2002");
}

void TestAdminService::kickOut()
{
    QFETCH(bool, black);
    QFETCH(QString, rejoin);

    Meeting meeting;
    QVERIFY(meeting.start());
    Participant &member = *meeting.member;
    // Taken before the kick, since the id is still needed for the checks after the member has
    // left.
    const uint32_t self = member.id();

    meeting.host->kernel.call([&] { meeting.host->admin->chickOutPeer(self, black); });
    QTRY_VERIFY(member.roomLog.contains(QStringLiteral("out:%1").arg(self)));
    QTRY_VERIFY(!member.room->isJoin());
    QVERIFY(!meeting.peer(self));
    // The host's client learns of the removal from its own notice, so this needs a wait, whereas
    // the server's record above is checked at once.
    QTRY_VERIFY(!meeting.host->room->hasPeer(self));
    // The answer to the request may come after the pushes of the removal.
    QTRY_COMPARE(meeting.host->results, QStringList{"sigChickOutRet:0"});

    // Calls the service directly and not Participant::join(), which would wait its full 5 seconds
    // for a join that is refused in the blacklist row.
    member.kernel.call([&] { member.room->join(kRoom, QStringLiteral("Member"), QString()); });
    // The first of the two entries is from the start of the meeting; the last one is the answer to
    // the new attempt.
    QTRY_COMPARE(member.roomLog.filter("join:").size(), 2);
    QCOMPARE(member.roomLog.filter("join:").last(), rejoin);
    QCOMPARE(member.room->isJoin(), !black);
}

// Only the own role takes the host authorisation away; other members'
// profile updates leave it.
void TestAdminService::authorisationFollowsOwnRole()
{
    // Set up before the meeting, so it also captures what is logged while the clients start and
    // join.
    LogCapture logs;
    Meeting meeting;
    QVERIFY(meeting.start());
    Participant &host = *meeting.host;
    const uint32_t memberId = meeting.member->id();

    host.kernel.call([&] { host.admin->auth(kAdminPassword); });
    QTRY_COMPARE(host.results, QStringList{"sigAuthRet:0"});
    QVERIFY(host.admin->isAuth());
    QVERIFY(!logs.contains(kAdminPassword)); // the password is masked wherever it is logged

    // Authorised as host (role 1): asking as host again sends nothing.
    const int posts = logs.count(QStringLiteral("api/rtc/admin/auth"));
    host.kernel.call([&] { host.admin->auth(kAdminPassword); });
    // Compared as soon as the call returns, which relies on a request being logged while auth()
    // runs.
    QCOMPARE(logs.count(QStringLiteral("api/rtc/admin/auth")), posts);

    // A member's profile changes (role 0): the flag stays.
    host.kernel.call([&] { host.admin->setPeerName(memberId, QStringLiteral("Renamed")); });
    // Waits until the host's own room service knows the new name, which proves that the update has
    // arrived on its kernel thread.
    QTRY_COMPARE(host.room->getPeers().value(memberId).displayname, QStringLiteral("Renamed"));
    // The admin service may handle the same update a little later than the room service; this
    // gives it its turn before the flag is read.
    host.sync();
    QVERIFY(host.admin->isAuth());

    // An update of the own peer that leaves the role out changes nothing.
    const int heard = host.kernel.recorder()->count(EventType::SysPush);
    // The peer object has no "role" key on purpose: a missing role must not be read as 0, which
    // would take the flag away.
    meeting.server().pushToRoom(kRoom, json{{"type", "MEMBER_INFO_UPDATE"},
                                            {"peer", {{"id", host.id()}, {"displayname", "Host"}}}});
    QTRY_COMPARE(host.kernel.recorder()->count(EventType::SysPush), heard + 1);
    host.sync();
    QVERIFY(host.admin->isAuth());

    // The own role taken away: the flag goes.
    DevRoomApi(meeting.server()).setRole(host.id(), 0);
    // setRole() also tells the clients, unlike a write to the record as in refusedUnlessHost(), so
    // the host's client hears of its new role.
    QTRY_VERIFY(!host.admin->isAuth());

    // With the flag gone, the same call sends a request again. Leaving the room then clears the
    // flag too, without any change of role.
    host.kernel.call([&] { host.admin->auth(kAdminPassword); });
    QTRY_VERIFY(host.admin->isAuth());
    host.kernel.call([&] { host.room->leave(); });
    QTRY_VERIFY(!host.admin->isAuth());
}

// Needs no display: the services run with a plain core application.
QTEST_GUILESS_MAIN(TestAdminService)
#include "tst_adminservice.moc"
