#pragma once

// One set of fake services for every test that needs them.
//
// Each fake derives from the real service interface, so it is registered under
// the real name ("RoomService", "AdminService", …) and widgets find it through
// getKernel()->getInterface<IRoomService>() as they find the real one.
//
//   FakeServices fakes;                      // registers all twelve, starts the
//                                            // kernel thread, installs the
//                                            // FakeAppContext
//   fakes.room()->setCurrentId(7);           // state the accessors hand out
//   fakes.room()->setPeer(peer(7, "Ann"));
//   MeetingWidget window;                    // the code under test
//   fakes.room()->emitOnKernel([&](FakeRoomService *s) { emit s->sigPeerJoin(bob); });
//   QTRY_COMPARE(…);                         // delivery is queued, as in the program
//   clickSomething();
//   fakes.flush();                           // GUI ↔ kernel until neither has
//                                            // anything queued for the other
//   QCOMPARE(fakes.admin()->count("setPeerAudio"), 1);
//   QCOMPARE(fakes.admin()->last("setPeerAudio"), (QVariantList{42u, false}));
//
// What every fake does
// --------------------
// * Call log. Every operation (slot or writing method) of the interface is
//   recorded with its arguments as a QVariantList, in call order, from any
//   thread: calls(name), last(name), count(name), lastCall(name) (with the
//   thread flag), arg<T>(name, index), methods(), allCalls(), clearCalls().
//   Enumerations are recorded as int. Pure read accessors (getPeers, isJoin,
//   getRoom, getStreamInfo, messages, isAuth, …) are not recorded: they hand
//   out the state the test set. init/uninit/onEvent/reset are not recorded.
//   Call::onOwnThread tells whether the call ran on the fake's thread (the
//   kernel thread once registered): a widget that calls a slot directly from
//   the GUI thread instead of through a queued connection shows as false.
// * State. What the accessors hand out is set by the test (setRoom, setPeer,
//   setStream, setMessages, setPeriods, setSharingPeer, setUser, …), guarded by
//   a mutex and handed out as copies, with the real services' documented
//   throws: getPeer and holdPeer throw the QString "getPeer: no such peer where
//   id = <id>" / "holdPeer: …", getStreamInfo throws the character string
//   "stream info not exists".
// * Signals. Emit them directly (`emit fakes.room()->sigRoomUpdate(room)`, a
//   direct delivery when emitted on the receiver's thread) or on the kernel
//   thread with emitOnKernel(fn), which blocks until fn ran there; receivers on
//   the GUI thread then get the signal queued, exactly as from the real service.
// * Answers. An operation that the real service answers after asking the server
//   records the call and answers nothing, unless the test scripts it:
//     setReply("setPeerAudio", 0)   // every later call answers sigSetPeerAudioRet(0)
//     setHandler("preShareSetting", [](FakeShareService *s, const QVariantList &) {
//         emit s->sigShouldSelectSpeaker(); });
//   A handler replaces the fake's own answer. Answers always run on the fake's
//   thread (queued there when the call came from elsewhere). Operations that
//   the real service answers by itself without the server (updateBackground,
//   downloadBgEndRet, changedAgendaShow, onSelectSpeaker, onSkipSelectSpeaker)
//   answer as the real service does, unless a handler is set. Each fake's
//   comment lists its answers and what a successful answer changes in its state.
// * resetFake() forgets the call log, the scripts and the state.
//
// Threads: every public method of a fake may be called from any thread.

#include "base/events.h"
#include "kernel/ckernel.h"
#include "kernel/iclient.h"
#include "kernel/istorageservice.h"
#include "services/iadminservice.h"
#include "services/iauthservice.h"
#include "services/icrashservice.h"
#include "services/imediaservice.h"
#include "services/imessageservice.h"
#include "services/iroombizservice.h"
#include "services/iroomservice.h"
#include "services/ishareservice.h"
#include "services/isiglingservice.h"
#include "services/iversionservice.h"
#include "services/records.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

class FakeAppContext;

// Arguments as the call log keeps them: enumerations as int, everything else as
// QVariant::fromValue (json, records and Qt types keep their type).
template<typename T>
QVariant fakeArg(const T &value)
{
    if constexpr (std::is_enum_v<T>) {
        return QVariant(int(value));
    } else {
        return QVariant::fromValue(value);
    }
}

template<typename... Args>
QVariantList fakeArgs(const Args &...args)
{
    return QVariantList{fakeArg(args)...};
}

// Runs fn on obj's thread and waits for it; directly when already there.
void runOnThreadOf(QObject *obj, const std::function<void()> &fn);

// The thread-safe call log of one fake.
class FakeCallLog
{
public:
    struct Call
    {
        QString method;
        QVariantList args;
        bool onOwnThread = false; // ran on the fake's thread (the kernel thread)
    };

    FakeCallLog();
    virtual ~FakeCallLog() = default;

    QList<Call> allCalls() const;
    // The method names in call order.
    QStringList methods() const;
    // The argument lists of every call of method, oldest first.
    QList<QVariantList> calls(const QString &method) const;
    // The arguments of the last call of method; empty when it was never called.
    QVariantList last(const QString &method) const;
    Call lastCall(const QString &method) const;
    int count(const QString &method) const;
    // One argument of the last call of method, converted to T.
    template<typename T>
    T arg(const QString &method, int index) const
    {
        return last(method).value(index).template value<T>();
    }
    void clearCalls();

protected:
    void record(const QObject *owner, const QString &method, const QVariantList &args);

    mutable QMutex m_logMutex;

private:
    QList<Call> m_calls;
};

// The part every fake shares: the call log, scripted answers and emitting on
// the fake's thread. Self is the fake's own class.
template<typename Self>
class FakeService : public FakeCallLog
{
public:
    using Handler = std::function<void(Self *fake, const QVariantList &args)>;

    // Every later call of method answers with errcode through the method's
    // result signal (see the fake's comment for which signal that is).
    void setReply(const QString &method, uint32_t errcode)
    {
        QMutexLocker locker(&m_logMutex);
        m_replies.insert(method, errcode);
    }
    void clearReply(const QString &method)
    {
        QMutexLocker locker(&m_logMutex);
        m_replies.remove(method);
    }
    // Every later call of method runs handler on the fake's thread instead of
    // the fake's own answer.
    void setHandler(const QString &method, const Handler &handler)
    {
        QMutexLocker locker(&m_logMutex);
        m_handlers.insert(method, handler);
    }
    void clearScripts()
    {
        QMutexLocker locker(&m_logMutex);
        m_replies.clear();
        m_handlers.clear();
    }

    // Runs fn on the fake's thread (the kernel thread once registered) and
    // waits for it: signals emitted there reach GUI-thread receivers queued.
    void emitOnKernel(const std::function<void(Self *)> &fn)
    {
        Self *fake = self();
        runOnThreadOf(fake, [fake, fn] { fn(fake); });
    }

protected:
    enum class Answer {
        Scripted, // only when the test set a reply or a handler
        Always,   // the real service answers without the server
    };

    // Records the call; then runs the handler, or answer(errcode) when a reply
    // is scripted (or with 0 for Answer::Always), on the fake's thread.
    void called(const char *method, const QVariantList &args,
                const std::function<void(uint32_t)> &answer = {}, Answer when = Answer::Scripted)
    {
        Self *fake = self();
        const QString name = QString::fromLatin1(method);
        record(fake, name, args);
        Handler handler;
        bool reply = when == Answer::Always;
        uint32_t code = 0;
        {
            QMutexLocker locker(&m_logMutex);
            handler = m_handlers.value(name);
            if (m_replies.contains(name)) {
                reply = true;
                code = m_replies.value(name);
            }
        }
        std::function<void()> run;
        if (handler) {
            run = [fake, handler, args] { handler(fake, args); };
        } else if (reply && answer) {
            run = [answer, code] { answer(code); };
        } else {
            return;
        }
        if (QThread::currentThread() == fake->thread()) {
            run();
        } else {
            QMetaObject::invokeMethod(fake, run, Qt::QueuedConnection);
        }
    }

    void resetLog()
    {
        clearCalls();
        clearScripts();
    }

private:
    Self *self() { return static_cast<Self *>(this); }

    QHash<QString, uint32_t> m_replies;
    QHash<QString, Handler> m_handlers;
};

// ---------------------------------------------------------------------------
// Kernel and transport

// IStorageService ("StorageService"). Holds a token with its expiry, the
// installation identity and the client settings. Logs setToken and clearToken.
class FakeStorageService : public IStorageService, public FakeService<FakeStorageService>
{
    Q_OBJECT

public:
    FakeStorageService();

    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    QString token() override;
    QDateTime expiry() override;
    void setToken(const QString &token, uint32_t expiresInSeconds) override;
    void clearToken() override;
    // As the real one: false without a token; an unset expiry counts as past.
    bool tokenExpired() override;
    QString identify() override;
    ClientSettings clientSettings() override;

    // Test state (not logged).
    void setStoredToken(const QString &token, const QDateTime &expiry);
    void setIdentify(const QString &identify);
    void setClientSettings(const ClientSettings &settings);
    void resetFake();

private:
    mutable QMutex m_mutex;
    QString m_token;
    QDateTime m_expiry;
    QString m_identify;
    ClientSettings m_settings;
};

// IClient ("Client"). Every request is kept with its callbacks so the test can
// answer it later (answer, fail); the generic log names them "get", "post",
// "upload", "download", "signalling", "setStream", "socketBizReq", "addHeader",
// "delHeader", "checkToken", "reconnect". isConnected and checkToken return
// what the test set (true by default). download hands out the reply the test's
// factory makes, or else a reply that has already failed with
// ContentNotFoundError (and calls finish).
//
// fire<Event>(data) and fireBiz put an event on the kernel's bus from the
// kernel thread, as the real Client does, so a real service registered beside
// this fake receives it.
class FakeClient : public IClient, public FakeService<FakeClient>
{
    Q_OBJECT

public:
    struct Request
    {
        QString kind; // "get", "post", "upload", "signalling", "setStream", "socketBizReq"
        QString url;
        json body;
        QString filePath; // upload
        RequestCallBack cb;
        RequestFailCallBack fb;
        bool onOwnThread = false;
    };
    using DownloadFactory
        = std::function<QNetworkReply *(const QString &url, DownloadCallBack finish)>;

    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void get(const QString &url, RequestCallBack cb, RequestFailCallBack fb) override;
    void post(const QString &url, json data, RequestCallBack cb, RequestFailCallBack fb) override;
    void upload(const QString &url, const QString &filePath, RequestCallBack cb) override;
    void upload(const QString &url, const QString &filePath, json data,
                RequestCallBack cb) override;
    QNetworkReply *download(const QString &url, DownloadCallBack finish) override;
    void addHeader(const QString &key, const QString &value) override;
    void delHeader(const QString &key) override;
    bool isConnected() override;
    bool checkToken() override;
    void reconnect() override;
    uint32_t currentTimestamp() override;
    void signalling(json body, RequestCallBack cb) override;
    void setStream(json body, RequestCallBack cb) override;
    void socketBizReq(json body, RequestCallBack cb, RequestFailCallBack fb,
                      RequestCallBack late) override;

    // The requests with their callbacks, oldest first.
    QList<Request> requests() const;
    int requestCount() const;
    // Answers request index with reply on the kernel thread and waits.
    void answer(int index, const json &reply);
    // Fails request index: its failure callback with (code, message); a
    // request without one (signalling, setStream) gets
    // {"errcode": code, "errmessage": message} through its callback.
    void fail(int index, uint32_t code, const QString &message = QString());

    // Test state.
    void setConnected(bool connected);
    void setHasToken(bool hasToken);
    void setTimestamp(uint32_t seconds);
    void setDownloadFactory(const DownloadFactory &factory);
    QMap<QString, QString> headers() const;
    void resetFake();

    // Puts an event on the bus from the kernel thread and waits.
    template<typename Event>
    void fire(const json &data)
    {
        runOnThreadOf(this, [this, data] {
            Event event(data);
            emit fireEvent(&event);
        });
    }
    void fireBiz(int type, intptr_t payload = 0);

private:
    void keep(const Request &request);

    mutable QMutex m_mutex;
    QList<Request> m_requests;
    QMap<QString, QString> m_headers;
    bool m_connected = true;
    bool m_hasToken = true;
    uint32_t m_timestamp = 0;
    DownloadFactory m_downloadFactory;
};

// ---------------------------------------------------------------------------
// Meeting services

// IAuthService ("AuthService"). State: the signed-in flag (islogin) and the
// account (TmUser). Scripted answers, each on its own result signal:
//   loginViaPassword, loginViaCode → sigLoginRet; on 0 signed in, sigLogin first
//   registe → sigRegisteRet; on 0 signed in, sigLogin first
//   loginCode → sigLoginCodeRet, registeCode → sigRegisteCodeRet,
//   resetPasswordCode → sigResetPasswordCodeRet, resetPassword → sigResetPasswordRet
//   logout → signed out whatever the code, sigLogout, then sigLogOutRet
//   user → sigUserRet(code, the account)
//   meetings → sigMeetingsRet(code, the meeting list)
//   arrangeMeeting → on 0 the meeting is appended to the list; sigArrangeMeetingRet
//   setRealname, setWorkCompany, setDepartment, setEamil → on 0 the account's
//   field changes; sigSetRealnameRet, sigSetWorkCompanyRet, …
class FakeAuthService : public IAuthService, public FakeService<FakeAuthService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void loginViaPassword(const QString &mobile, const QString &password) override;
    void loginViaCode(const QString &mobile, const QString &code) override;
    void loginCode(const QString &mobile) override;
    void logout() override;
    bool islogin() override;
    void registe(const QString &name, const QString &mobile, const QString &company,
                 const QString &office, const QString &code, const QString &pass) override;
    void registeCode(const QString &mobile) override;
    void user() override;
    void meetings() override;
    void arrangeMeeting(const MeetingInfo &meeting) override;
    void setRealname(const QString &realname) override;
    void setWorkCompany(const QString &company) override;
    void setDepartment(const QString &department) override;
    void setEamil(const QString &email) override;
    void resetPasswordCode(const QString &mobile) override;
    void resetPassword(const QString &mobile, const QString &code, const QString &password,
                       const QString &password_confirmation) override;

    void setLoggedIn(bool loggedIn);
    void setUser(const TmUser &user);
    TmUser currentUser() const;
    void setMeetings(const QList<MeetingInfo> &meetings);
    QList<MeetingInfo> currentMeetings() const;
    void resetFake();

private:
    void signIn(uint32_t code);
    void changeUser(uint32_t code, const std::function<void(TmUser &)> &change);

    mutable QMutex m_mutex;
    bool m_loggedIn = false;
    TmUser m_user;
    QList<MeetingInfo> m_meetings;
};

// IRoomService ("RoomService"). State: the room record, the peer map, the own
// id and the joined flag. getCurrentId is 0 while the own id has no peer in the
// map (as in the real service). The room setters (setCloseMicrophone,
// setCloseCamera, setRoomPass, setRecord, setRoomBackgroundUrl) write the room
// record and are logged.
// Scripted answers:
//   join, joinViaPassword → on 0 joined; sigJoinRet with the call's ticket
//   (the last argument). answerJoin(code) answers the oldest join still
//   unanswered (with ticket 0 when there is none: an answer nobody asked for,
//   as a rejoin's); call it on the kernel thread (emitOnKernel).
//   giveUpJoin is only logged; dropJoin(ticket) answers a join still
//   unanswered 701, as the real service answers one that never went out
//   (waiting for its link) when it is given up or the account signs out.
//   leave → not joined, peers and own id forgotten whatever the code; sigLeaveRet
//   changeDisplayName → sigChangeDisplayNameRet, setCamera → sigSetCameraRet,
//   setAudio → sigSetAudioRet, updateRoom → sigUpdateRoomRet
// Answered without script: updateBackground → sigUpdateBackground,
// downloadBgEndRet(path) → sigDownload(path). clear() forgets the peers, the
// own id and the joined flag, as the real one does.
class FakeRoomService : public IRoomService, public FakeService<FakeRoomService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void holdPeer(uint32_t id, const std::function<void(PeerInfo &)> &change) override;
    void setCloseMicrophone(bool close) override;
    void setCloseCamera(bool close) override;
    void setRoomPass(const QString &password) override;
    void setRecord(bool record) override;
    void setRoomBackgroundUrl(int kind, const QString &url) override;

    QMap<uint32_t, PeerInfo> getPeers() override;
    PeerInfo getPeer(uint32_t id) override;
    PeerInfo getCurrentPeer() override;
    uint32_t getCurrentId() override;
    void clear() override;
    bool isJoin() override;
    Room getRoom() override;
    void updateRoom() override;
    void join(const QString &roomnum, const QString &displayname, const QString &password,
              const TmRunTimeEnv &env = TmRunTimeEnv(), quint64 ticket = 0) override;
    void joinViaPassword(const QString &roomnum, const QString &displayname,
                         const QString &password, quint64 ticket = 0) override;
    void giveUpJoin(quint64 ticket) override;
    void leave() override;
    void changeDisplayName(const QString &name) override;
    void setCamera(bool flag) override;
    void setAudio(bool flag) override;
    bool hasPeer(uint32_t id) override;
    void updateBackground() override;
    void downloadBgEndRet(const QString &path) override;

    // Test state (not logged).
    void setRoom(const Room &room);
    void setJoined(bool joined);
    void setCurrentId(uint32_t id);
    // Adds or replaces the peer of peer.id.
    void setPeer(const PeerInfo &peer);
    // A peer with that id, name and role (the other fields at their defaults).
    void setPeer(uint32_t id, const QString &name = QString(), int role = PeerInfo::kRoleMember);
    void removePeer(uint32_t id);
    void setPeers(const QMap<uint32_t, PeerInfo> &peers);
    // Forgets the state, the call log and the scripts.
    void resetFake();
    // Answers the oldest join still unanswered (see above).
    void answerJoin(uint32_t code);
    // The tickets of the joins still unanswered, oldest first.
    QList<quint64> unansweredJoins() const;
    // Answers the join of ticket 701 if it is still unanswered (see above).
    void dropJoin(quint64 ticket);

    // A peer record for tests.
    static PeerInfo makePeer(uint32_t id, const QString &name = QString(),
                             int role = PeerInfo::kRoleMember);

private:
    mutable QMutex m_mutex;
    QMap<uint32_t, PeerInfo> m_peers;
    uint32_t m_currentId = 0;
    Room m_room;
    bool m_joined = false;
    QList<quint64> m_unansweredJoins;

    void noteJoin(quint64 ticket);
    void answerTicket(quint64 ticket, uint32_t code);
};

// IRoomBizService ("RoomBizService"). State: the periods by id. Scripted
// answers, from the periods the test set:
//   hasPeriods → sigHasPeriodsRet(whether there are periods); the code is unused
//   getPeriods → sigGetPeriodsRet(code, periods)
//   getCurrentPeriod → sigGetCurrentPeriodRet(code, the first period in progress,
//   else the first one); nothing without periods
// Answered without script: changedAgendaShow → sigChangeAgendaShow (the periods
// stay: they are the test's).
class FakeRoomBizService : public IRoomBizService, public FakeService<FakeRoomBizService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void hasPeriods() override;
    void getPeriods() override;
    void getCurrentPeriod() override;
    void changedAgendaShow() override;

    void setPeriods(const QMap<uint32_t, Period> &periods);
    QMap<uint32_t, Period> periods() const;
    void resetFake();

private:
    mutable QMutex m_mutex;
    QMap<uint32_t, Period> m_periods;
};

// IMessageService ("MessageService"). State: the kept messages by id
// (messages() in ascending id order). Scripted answers:
//   getHistory → on 0 sigMessageInit(0, the kept messages); nothing otherwise
//   sendTo, send → sigSendMessageRet(code); the message is not kept (the real
//   service learns it from the server's push)
// clear() forgets the kept messages, as the real one does.
class FakeMessageService : public IMessageService, public FakeService<FakeMessageService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void getHistory() override;
    QList<Message> messages() override;
    void clear() override;
    void send(const QString &text) override;
    void sendTo(const QString &text, uint32_t topeer) override;

    void setMessages(const QList<Message> &messages);
    // Keeps the message under its id (replacing one with the same id).
    void addMessage(const Message &message);
    void removeMessage(int id);
    void resetFake();

private:
    mutable QMutex m_mutex;
    QMap<int, Message> m_messages;
};

// IAdminService ("AdminService"). State: the authorisation flag (isAuth) and
// the replies handed out by getRoomInfo and getRoomPsw. Scripted answers, each
// with the code on the operation's result signal:
//   auth, authUnion → sigAuthRet; on 0 authorised
//   setPeerCamera → sigSetPeerCameraRet, setPeerAudio → sigSetPeerAudioRet,
//   setPeerShare → sigSetPeerShareRet, setPeerWords → sigSetPeerWordsRet,
//   setPeerName → sigSetPeerNameRet, setAllWords → sigSetAllWordsRet,
//   setAllAudio → sigSetAllAudioRet, chickOutPeer → sigChickOutRet,
//   closeMeeting → sigCloseMeetingRet, setPeerBlack → sigSetPeerBlackRet,
//   changeRoomName → sigChangeRoomNameRet, changeRoomPass → sigChangeRoomPassRet,
//   setRoomJoinAble → sigChangeRoomJoinAbleRet,
//   setRoomBackground → sigSetRoomBackgroundRet(code, url, path),
//   setRoomFocus → sigSetRoomFocusRet, setRoomFocusStream → sigSetRoomFocusStreamRet,
//   setRoomLayoutFollow → sigSetRoomLayoutFollowRet, setRoomLayout → sigSetRoomLayoutRet,
//   setRoomHideNoCamera → sigSetRoomHideNoCameraRet,
//   setRoomVideoStyle → sigSetRoomVideoStyleRet,
//   setRoomVideoMargin → sigSetRoomVideoMarginRet,
//   setPeerUnionHost → sigSetPeerUnionHostRet, setPeerHost → sigSetPeerHostRet,
//   setCurrentPeriod → sigSetCurrentPeriodRet, setPeerAppData → sigSetPeerAppDataRet,
//   setRoomInfo → sigSetRoomInfoRet(code, key, value),
//   getRoomInfo → sigGetRoomInfoRet(code, roomInfoReply),
//   getRoomPsw → sigGetRoomPswRet(code, roomPswReply)
// requirePeerCamera, requirePeerMicrophone and setVideoClarity are signalling
// and have no answer. clear() drops the authorisation, as the real one does.
class FakeAdminService : public IAdminService, public FakeService<FakeAdminService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void auth(const QString &password) override;
    void authUnion(const QString &password) override;
    bool isAuth() override;
    void clear() override;
    void setPeerCamera(uint32_t peerId, bool allowed) override;
    void requirePeerCamera(uint32_t peerId) override;
    void requirePeerMicrophone(uint32_t peerId) override;
    void setPeerAudio(uint32_t peerId, bool allowed) override;
    void setPeerShare(uint32_t peerId, bool allowed) override;
    void setPeerWords(uint32_t peerId, bool allowed) override;
    void setPeerName(uint32_t peerId, const QString &name) override;
    void setAllWords(bool allowed) override;
    void setAllAudio(bool allowed) override;
    void chickOutPeer(uint32_t peerId, bool black) override;
    void closeMeeting() override;
    void setPeerBlack(uint32_t peerId) override;
    void changeRoomName(const QString &name) override;
    void changeRoomPass(const QString &password) override;
    void setRoomJoinAble(bool joinable) override;
    void setRoomBackground(const QString &type, const QString &url, const QString &path) override;
    void setRoomFocus(bool focus, uint32_t peerId) override;
    void setRoomFocusStream(bool focus, const QString &streamId) override;
    void setRoomLayoutFollow(bool follow) override;
    void setRoomLayout(PositionStyle layout) override;
    void setRoomHideNoCamera(bool hide) override;
    void setRoomVideoStyle(Room::VedioStyle style) override;
    void setRoomVideoMargin(const QString &margin) override;
    void setPeerUnionHost(bool raise, uint32_t peerId) override;
    void setPeerHost(uint32_t peerId) override;
    void setCurrentPeriod(uint32_t bizid) override;
    void setPeerAppData(uint32_t peerId, const QString &appData) override;
    void setVideoClarity(uint32_t peerId, uint32_t clarity) override;
    void setRoomInfo(const QString &key, const QString &value) override;
    void getRoomInfo() override;
    void getRoomPsw() override;

    void setAuth(bool authorised);
    void setRoomInfoReply(const json &reply);
    void setRoomPswReply(const json &reply);
    void resetFake();

private:
    // Records method and, when scripted, emits the errcode-only result signal.
    template<typename... Args>
    void simple(const char *method, void (IAdminService::*ret)(uint32_t), const Args &...args)
    {
        called(method, fakeArgs(args...), [this, ret](uint32_t code) { emit(this->*ret)(code); });
    }

    mutable QMutex m_mutex;
    bool m_auth = false;
    json m_roomInfoReply = json::object();
    json m_roomPswReply = json::object();
};

// IShareService ("ShareService"). State: the sharing flag (isShareing), the
// sharing peer and the speaker. preShareSetting has no answer of its own: set
// a handler that emits sigShouldSelectSpeaker or sigPreShareFinish. Answered
// without script, as the real service does: onSelectSpeaker keeps the speaker
// and emits sigPreShareFinish; onSkipSelectSpeaker sets the speaker's id to 0
// and emits sigPreShareFinish.
class FakeShareService : public IShareService, public FakeService<FakeShareService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void preShareSetting() override;
    void onSelectSpeaker(Speaker speaker) override;
    void onSkipSelectSpeaker() override;
    PeerInfo getSharingPeer() override;
    Speaker getSpeaker() override;
    bool isShareing() override;

    void setSharing(bool sharing);
    void setSharingPeer(const PeerInfo &peer);
    void setSpeaker(const Speaker &speaker);
    void resetFake();

private:
    mutable QMutex m_mutex;
    bool m_sharing = false;
    PeerInfo m_sharingPeer;
    Speaker m_speaker;
};

// IVersionService ("VersionService"). downloadLatest and cancel are only
// logged; the test emits sigNewVersion, sigProgress, sigDownloadFinish and
// sigDownloadError.
class FakeVersionService : public IVersionService, public FakeService<FakeVersionService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void downloadLatest() override;
    void cancel() override;

    void resetFake();
};

// ISiglingService ("SiglingService"). sendSigling and sendSiglingTo are kept as
// Sent records (sent(), sent(cmd)) besides the log; a scripted reply answers
// them with sigSendSiglingRet(code). knock → sigKnockRet(code) when scripted.
// The test emits sigSigling for incoming messages.
class FakeSiglingService : public ISiglingService, public FakeService<FakeSiglingService>
{
    Q_OBJECT

public:
    struct Sent
    {
        QString cmd;
        json body;
        uint32_t to = 0; // 0: to the whole room (sendSigling)
        int scope = -1;
        bool onOwnThread = false; // the send ran on the kernel thread
    };

    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void sendSigling(const QString &cmd, const json &body, Room::Scope scope) override;
    void sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                       Room::Scope scope) override;
    void knock() override;

    // Every message sent, oldest first; or only those of one command.
    QList<Sent> sent() const;
    QList<Sent> sent(const QString &cmd) const;
    void resetFake();
};

// IMediaService ("MediaService"). State: the stream table by stream id.
// getPeerStreams gives the streams whose owner is the peer, ascending stream
// id. Scripted answers: createStream → sigCreateStreamRet(code, info),
// updateStream → sigUpdateStreamRet(code, info), closeStream →
// sigCloseStreamRet(code, info); the table does not change (the real service
// learns streams from the server's pushes).
class FakeMediaService : public IMediaService, public FakeService<FakeMediaService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    QList<TmStreamInfo> getPeerStreams(uint32_t peerId) override;
    void createStream(TmStreamInfo info) override;
    void updateStream(TmStreamInfo info) override;
    void closeStream(TmStreamInfo info) override;
    QMap<QString, TmStreamInfo> getStreamInfos() override;
    TmStreamInfo getStreamInfo(const QString &streamId) override;

    // Adds or replaces the stream of info.streamId.
    void setStream(const TmStreamInfo &info);
    void removeStream(const QString &streamId);
    void setStreams(const QMap<QString, TmStreamInfo> &streams);
    void resetFake();

    // A stream record for tests.
    static TmStreamInfo makeStream(uint32_t peerId, const QString &streamId, int type,
                                   bool paused = false);

private:
    mutable QMutex m_mutex;
    QMap<QString, TmStreamInfo> m_streams;
};

// ICrashService ("CrashService"). uploadLogs is only logged.
class FakeCrashService : public ICrashService, public FakeService<FakeCrashService>
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}

    void uploadLogs() override;

    void resetFake();
};

// ---------------------------------------------------------------------------
// Fixtures

// All twelve fakes in the process-wide kernel (getKernel()), registered in the
// application's order (StorageService, Client, AuthService, RoomService,
// RoomBizService, MessageService, AdminService, ShareService, VersionService,
// SiglingService, MediaService, CrashService), the kernel thread running, and
// a FakeAppContext installed as AppContext::instance(). The destructor
// uninstalls the context and calls releaseKernel(), which deletes the fakes on
// the kernel thread. One at a time per process; create it in initTestCase (and
// resetFakes() in init) or anew in every init(). GUI thread only.
class FakeServices
{
public:
    FakeServices();
    ~FakeServices();

    FakeServices(const FakeServices &) = delete;
    FakeServices &operator=(const FakeServices &) = delete;

    FakeStorageService *storage() const { return m_storage; }
    FakeClient *client() const { return m_client; }
    FakeAuthService *auth() const { return m_auth; }
    FakeRoomService *room() const { return m_room; }
    FakeRoomBizService *roomBiz() const { return m_roomBiz; }
    FakeMessageService *message() const { return m_message; }
    FakeAdminService *admin() const { return m_admin; }
    FakeShareService *share() const { return m_share; }
    FakeVersionService *version() const { return m_version; }
    FakeSiglingService *sigling() const { return m_sigling; }
    FakeMediaService *media() const { return m_media; }
    FakeCrashService *crash() const { return m_crash; }
    FakeAppContext *context() const { return m_context.get(); }

    // Runs fn on the kernel thread and waits for it.
    void runOnKernel(const std::function<void()> &fn);
    // Round trips until one finds nothing left: every call queued to the
    // kernel has run, every event queued to the GUI thread (the fakes'
    // answers, signals emitted on the kernel thread) is delivered, and so is
    // what the GUI thread queued in reaction: a widget that opens a window on
    // an answer, whose window asks again, is settled in one call. Timers and
    // deferred deletes do not run. A chain that is still going after
    // kMaxFlushRounds round trips never settles: it fails the test that
    // flushed, and false is returned.
    bool flush();
    // resetFake() of every fake and the context's counters, after a flush()
    // without the scripts: calls that the last test function left queued land
    // (unanswered) before the log is cleared, not in the next one's.
    void resetFakes();

private:
    template<typename Fn>
    void forEachFake(Fn fn)
    {
        fn(m_storage);
        fn(m_client);
        fn(m_auth);
        fn(m_room);
        fn(m_roomBiz);
        fn(m_message);
        fn(m_admin);
        fn(m_share);
        fn(m_version);
        fn(m_sigling);
        fn(m_media);
        fn(m_crash);
    }

    FakeStorageService *m_storage = nullptr;
    FakeClient *m_client = nullptr;
    FakeAuthService *m_auth = nullptr;
    FakeRoomService *m_room = nullptr;
    FakeRoomBizService *m_roomBiz = nullptr;
    FakeMessageService *m_message = nullptr;
    FakeAdminService *m_admin = nullptr;
    FakeShareService *m_share = nullptr;
    FakeVersionService *m_version = nullptr;
    FakeSiglingService *m_sigling = nullptr;
    FakeMediaService *m_media = nullptr;
    FakeCrashService *m_crash = nullptr;
    std::unique_ptr<FakeAppContext> m_context;
};

// A kernel of the test's own (not the process-wide one) with a FakeClient, a
// FakeRoomService, whatever `extra` registers, and the real service under test
// registered last, running on its thread. For tests of one real service.
template<typename Interface, typename Service>
class FakeKernel
{
public:
    explicit FakeKernel(const std::function<void(CKernel &)> &extra = {})
        : m_kernel(std::make_unique<CKernel>())
    {
        m_client = new FakeClient;
        m_room = new FakeRoomService;
        m_service = new Service;
        m_kernel->registerInterface<IClient>(m_client);
        m_kernel->registerInterface<IRoomService>(m_room);
        if (extra) {
            extra(*m_kernel);
        }
        m_kernel->registerInterface<Interface>(m_service);
        m_kernel->start();
    }
    ~FakeKernel()
    {
        m_kernel->quit();
        m_kernel->wait();
    }

    CKernel *kernel() const { return m_kernel.get(); }
    FakeClient *client() const { return m_client; }
    FakeRoomService *room() const { return m_room; }
    Service *service() const { return m_service; }

    // Runs fn on the kernel thread and waits for it.
    void call(const std::function<void()> &fn) { runOnThreadOf(m_service, fn); }

private:
    std::unique_ptr<CKernel> m_kernel;
    FakeClient *m_client = nullptr;
    FakeRoomService *m_room = nullptr;
    Service *m_service = nullptr;
};

// Collects the arguments of a signal emitted on another thread, delivered into
// the test's thread by a queued connection.
template<typename... Args>
class Collector
{
public:
    template<typename Sender, typename Signal>
    Collector(Sender *sender, Signal signal)
    {
        QObject::connect(
            sender, signal, &m_context,
            [this](Args... args) { m_calls.append(std::make_tuple(args...)); },
            Qt::QueuedConnection);
    }

    int count() const { return m_calls.size(); }
    const std::tuple<Args...> &at(int i) const { return m_calls.at(i); }
    const QList<std::tuple<Args...>> &all() const { return m_calls; }
    void clear() { m_calls.clear(); }

private:
    QObject m_context;
    QList<std::tuple<Args...>> m_calls;
};
