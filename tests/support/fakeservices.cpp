#include "fakeservices.h"

#include "fakeappcontext.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QTest>
#include <QUrl>

#include <mutex>

// Runs fn on the thread obj lives in and returns once it has run. A caller already on that thread
// gets a direct call, because a blocking queued call to one's own thread would wait for itself
// forever.
void runOnThreadOf(QObject *obj, const std::function<void()> &fn)
{
    QThread *thread = obj->thread();
    if (QThread::currentThread() == thread) {
        fn();
        return;
    }
    if (!thread || !thread->isRunning()) {
        // A blocking call into a thread that runs no event loop would hang.
        qCritical("runOnThreadOf: the thread of %s is not running; running on the caller's",
                  obj->metaObject()->className());
        fn();
        return;
    }
    // The caller waits here, so fn may refer to the caller's locals. For the same reason the
    // caller must not hold a lock that fn, or work queued ahead of it, needs: the two threads
    // would wait for each other.
    QMetaObject::invokeMethod(obj, fn, Qt::BlockingQueuedConnection);
}

// --- call log -----------------------------------------------------------------

FakeCallLog::FakeCallLog()
{
    // QVariant compares records by their operator== once registered, so a whole
    // argument list can be compared in one QCOMPARE.
    static std::once_flag once;
    // Comparators are registered for the whole process and once per type; Qt refuses a second
    // registration with a warning. The once flag covers the several logs that exist side by side,
    // whichever is constructed first.
    std::call_once(once, [] {
        registerJsonMetaType();
        registerRecordMetaTypes();
        QMetaType::registerEqualsComparator<json>();
        QMetaType::registerEqualsComparator<Room>();
        QMetaType::registerEqualsComparator<PeerInfo>();
        QMetaType::registerEqualsComparator<TmStreamInfo>();
        QMetaType::registerEqualsComparator<Speaker>();
        QMetaType::registerEqualsComparator<Period>();
        QMetaType::registerEqualsComparator<Message>();
        QMetaType::registerEqualsComparator<TmUser>();
        QMetaType::registerEqualsComparator<TmRunTimeEnv>();
        QMetaType::registerEqualsComparator<TmVerison>();
    });
}

// The list is a copy taken under the lock, so a caller such as sent() can walk it while other
// threads go on logging.
QList<FakeCallLog::Call> FakeCallLog::allCalls() const
{
    QMutexLocker locker(&m_logMutex);
    return m_calls;
}

QStringList FakeCallLog::methods() const
{
    QMutexLocker locker(&m_logMutex);
    QStringList names;
    for (const Call &call : m_calls) {
        names << call.method;
    }
    return names;
}

// The argument lists of the calls to this method, oldest first. An empty list in the result is a
// call without arguments; an empty result means there was no call.
QList<QVariantList> FakeCallLog::calls(const QString &method) const
{
    QMutexLocker locker(&m_logMutex);
    QList<QVariantList> found;
    for (const Call &call : m_calls) {
        if (call.method == method) {
            found << call.args;
        }
    }
    return found;
}

// Gives an empty list both when the method was never called and when its last call had no
// arguments; count() tells the two apart.
QVariantList FakeCallLog::last(const QString &method) const
{
    return lastCall(method).args;
}

FakeCallLog::Call FakeCallLog::lastCall(const QString &method) const
{
    QMutexLocker locker(&m_logMutex);
    // Searched from the newest entry back, so the first match is the latest call. Without a match
    // the caller gets a default Call, whose method name is empty.
    for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
        if (it->method == method) {
            return *it;
        }
    }
    return Call();
}

int FakeCallLog::count(const QString &method) const
{
    QMutexLocker locker(&m_logMutex);
    int n = 0;
    for (const Call &call : m_calls) {
        if (call.method == method) {
            ++n;
        }
    }
    return n;
}

void FakeCallLog::clearCalls()
{
    QMutexLocker locker(&m_logMutex);
    m_calls.clear();
}

void FakeCallLog::record(const QObject *owner, const QString &method, const QVariantList &args)
{
    // Must be worked out on the calling thread, since it compares that thread with the one the
    // owner lives in. A test reads it back to see whether a service was called on its own thread
    // or straight from another one.
    const bool own = QThread::currentThread() == owner->thread();
    QMutexLocker locker(&m_logMutex);
    m_calls.append({method, args, own});
}

// --- storage ----------------------------------------------------------------

FakeStorageService::FakeStorageService()
    : m_identify(QStringLiteral("00000000-0000-4000-8000-000000000000"))
    , m_settings(ClientSettings::defaults())
{
}

QString FakeStorageService::token()
{
    QMutexLocker locker(&m_mutex);
    return m_token;
}

QDateTime FakeStorageService::expiry()
{
    QMutexLocker locker(&m_mutex);
    return m_expiry;
}

// The lifetime counts from the moment of the call: 7200 seconds given at 10:00:00 makes the token
// expire at 12:00:00. The call is logged before the lock is taken, so called() never runs with
// m_mutex held here.
void FakeStorageService::setToken(const QString &token, uint32_t expiresInSeconds)
{
    called("setToken", fakeArgs(token, expiresInSeconds));
    QMutexLocker locker(&m_mutex);
    m_token = token;
    m_expiry = QDateTime::currentDateTime().addSecs(expiresInSeconds);
}

// The expiry stays as it was; tokenExpired() does not look at it while the token is empty.
void FakeStorageService::clearToken()
{
    called("clearToken", {});
    QMutexLocker locker(&m_mutex);
    m_token.clear();
}

bool FakeStorageService::tokenExpired()
{
    QMutexLocker locker(&m_mutex);
    // No token is a different state from an expired one, so it answers false.
    if (m_token.isEmpty()) {
        return false;
    }
    // A token is good only while its expiry lies strictly ahead: at exactly 12:00:00.000 one that
    // expires at 12:00:00.000 already counts as expired.
    return !(m_expiry > QDateTime::currentDateTime());
}

QString FakeStorageService::identify()
{
    QMutexLocker locker(&m_mutex);
    return m_identify;
}

ClientSettings FakeStorageService::clientSettings()
{
    QMutexLocker locker(&m_mutex);
    return m_settings;
}

// Sets an exact expiry and leaves no log entry, unlike setToken(). With a time in the past a test
// gets an expired token without waiting for it.
void FakeStorageService::setStoredToken(const QString &token, const QDateTime &expiry)
{
    QMutexLocker locker(&m_mutex);
    m_token = token;
    m_expiry = expiry;
}

void FakeStorageService::setIdentify(const QString &identify)
{
    QMutexLocker locker(&m_mutex);
    m_identify = identify;
}

void FakeStorageService::setClientSettings(const ClientSettings &settings)
{
    QMutexLocker locker(&m_mutex);
    m_settings = settings;
}

// The identify is left alone, so a test that changed it through setIdentify() has to set it back
// itself.
void FakeStorageService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_token.clear();
    m_expiry = QDateTime();
    m_settings = ClientSettings::defaults();
}

// --- client -----------------------------------------------------------------

namespace {

// What download hands out when the test set no factory: already failed.
class FailedDownloadReply : public QNetworkReply
{
public:
    FailedDownloadReply(const QString &url, const DownloadCallBack &finish)
    {
        setUrl(QUrl(url));
        // Opened so that a read on the reply reaches readData() and gets -1 there; QIODevice turns
        // down reads on a closed device before that.
        open(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentNotFoundError,
                 QStringLiteral("the fake client downloads nothing"));
        setFinished(true);
        // The error and the finished state are set at once, but the signals wait for the event
        // loop: the caller of download() gets the pointer first and can connect to it. With the
        // reply as context the queued call is dropped if the reply is deleted before it runs.
        QMetaObject::invokeMethod(
            this,
            [this, finish] {
                emit errorOccurred(error());
                emit finished();
                // Comes after both signals, so slots connected directly to the reply have run by
                // the time the callback does.
                if (finish) {
                    finish();
                }
            },
            Qt::QueuedConnection);
    }

    // Pure virtual in QNetworkReply, so it needs a body; the reply is finished from the start and
    // has no transfer to stop.
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

// Appends, and answering takes nothing out again: a request keeps the index of its arrival until
// resetFake(). The first request is 0, the next 1, and the same one can be answered twice.
void FakeClient::keep(const Request &request)
{
    QMutexLocker locker(&m_mutex);
    m_requests << request;
}

// Goes into both stores: the log, for checks of the call and its arguments, and the kept requests,
// which hold the callbacks for answer() and fail(). The thread comparison is made here because it
// must run on the caller's thread.
void FakeClient::get(const QString &url, RequestCallBack cb, RequestFailCallBack fb)
{
    called("get", fakeArgs(url));
    keep({QStringLiteral("get"), url, json(), QString(), cb, fb,
          QThread::currentThread() == thread()});
}

void FakeClient::post(const QString &url, json data, RequestCallBack cb, RequestFailCallBack fb)
{
    called("post", fakeArgs(url, data));
    keep({QStringLiteral("post"), url, data, QString(), cb, fb,
          QThread::currentThread() == thread()});
}

// An upload has no failure callback, and fail() passes an error to the reply callback only for
// signalling and setStream. Failing a kept upload therefore calls nothing.
void FakeClient::upload(const QString &url, const QString &filePath, RequestCallBack cb)
{
    called("upload", fakeArgs(url, filePath));
    keep({QStringLiteral("upload"), url, json(), filePath, cb, RequestFailCallBack(),
          QThread::currentThread() == thread()});
}

void FakeClient::upload(const QString &url, const QString &filePath, json data, RequestCallBack cb)
{
    called("upload", fakeArgs(url, filePath, data));
    keep({QStringLiteral("upload"), url, data, filePath, cb, RequestFailCallBack(),
          QThread::currentThread() == thread()});
}

// Logged but not kept among the requests, so a download does not shift the indexes that answer()
// and fail() use.
QNetworkReply *FakeClient::download(const QString &url, DownloadCallBack finish)
{
    called("download", fakeArgs(url));
    DownloadFactory factory;
    {
        QMutexLocker locker(&m_mutex);
        // Copied under the lock and called after it, so the factory may itself use this fake, or
        // replace itself, without meeting a held mutex.
        factory = m_downloadFactory;
    }
    if (factory) {
        return factory(url, finish);
    }
    // Made without a parent: the reply belongs to the caller, which has to delete it, usually with
    // deleteLater() once finished() has come.
    return new FailedDownloadReply(url, finish);
}

// One value per key: a second call with the same key replaces the first. Keys are compared as they
// are written, so two spellings that differ in case are two headers.
void FakeClient::addHeader(const QString &key, const QString &value)
{
    called("addHeader", fakeArgs(key, value));
    QMutexLocker locker(&m_mutex);
    m_headers.insert(key, value);
}

void FakeClient::delHeader(const QString &key)
{
    called("delHeader", fakeArgs(key));
    QMutexLocker locker(&m_mutex);
    m_headers.remove(key);
}

// Reads the flag without leaving a log entry, whereas checkToken() is logged.
bool FakeClient::isConnected()
{
    QMutexLocker locker(&m_mutex);
    return m_connected;
}

bool FakeClient::checkToken()
{
    called("checkToken", {});
    QMutexLocker locker(&m_mutex);
    return m_hasToken;
}

// Only logged. The connection state stays what the test last gave setConnected(), so a test plays
// a successful reconnect itself.
void FakeClient::reconnect()
{
    called("reconnect", {});
}

// A clock that stands still: it gives the value from setTimestamp() until the test sets another,
// which keeps results that depend on time repeatable.
uint32_t FakeClient::currentTimestamp()
{
    QMutexLocker locker(&m_mutex);
    return m_timestamp;
}

// Kept with an empty url and no failure callback. An error reaches the sender through cb, as a
// reply with an errcode; fail() builds it.
void FakeClient::signalling(json body, RequestCallBack cb)
{
    called("signalling", fakeArgs(body));
    keep({QStringLiteral("signalling"), QString(), body, QString(), cb, RequestFailCallBack(),
          QThread::currentThread() == thread()});
}

void FakeClient::setStream(json body, RequestCallBack cb)
{
    called("setStream", fakeArgs(body));
    keep({QStringLiteral("setStream"), QString(), body, QString(), cb, RequestFailCallBack(),
          QThread::currentThread() == thread()});
}

void FakeClient::socketBizReq(json body, RequestCallBack cb, RequestFailCallBack fb,
                              RequestCallBack late)
{
    // Only cb and fb are kept, so answer() and fail() never reach the late callback.
    Q_UNUSED(late)
    called("socketBizReq", fakeArgs(body));
    keep({QStringLiteral("socketBizReq"), QString(), body, QString(), cb, fb,
          QThread::currentThread() == thread()});
}

QList<FakeClient::Request> FakeClient::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

int FakeClient::requestCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests.size();
}

// Runs the reply callback of a kept request on the client's thread and returns after it. An index
// outside the list gives an empty request and calls nothing. The callback is copied out under the
// lock and run after it, because it may send a follow-up request, and keep() takes the same mutex.
void FakeClient::answer(int index, const json &reply)
{
    RequestCallBack cb;
    {
        QMutexLocker locker(&m_mutex);
        cb = m_requests.value(index).cb;
    }
    runOnThreadOf(this, [cb, reply] {
        if (cb) {
            cb(reply);
        }
    });
}

// Reports an error the way the kind of request can receive it: through its failure callback if it
// has one, otherwise, for signalling and setStream, as a reply. A request with neither way, such
// as an upload, hears nothing.
void FakeClient::fail(int index, uint32_t code, const QString &message)
{
    Request request;
    {
        QMutexLocker locker(&m_mutex);
        request = m_requests.value(index);
    }
    runOnThreadOf(this, [request, code, message] {
        if (request.fb) {
            request.fb(code, message);
        } else if (request.cb
                   && (request.kind == QLatin1String("signalling")
                       || request.kind == QLatin1String("setStream"))) {
            // For example, fail(2, 403, "no") on a signalling request hands its callback
            // {"errcode": 403, "errmessage": "no"}.
            request.cb(json{{"errcode", code}, {"errmessage", message.toStdString()}});
        }
    });
}

void FakeClient::setConnected(bool connected)
{
    QMutexLocker locker(&m_mutex);
    m_connected = connected;
}

void FakeClient::setHasToken(bool hasToken)
{
    QMutexLocker locker(&m_mutex);
    m_hasToken = hasToken;
}

void FakeClient::setTimestamp(uint32_t seconds)
{
    QMutexLocker locker(&m_mutex);
    m_timestamp = seconds;
}

void FakeClient::setDownloadFactory(const DownloadFactory &factory)
{
    QMutexLocker locker(&m_mutex);
    m_downloadFactory = factory;
}

QMap<QString, QString> FakeClient::headers() const
{
    QMutexLocker locker(&m_mutex);
    return m_headers;
}

void FakeClient::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    // Unanswered requests go with their callbacks and are never answered. Indexes start again at
    // 0.
    m_requests.clear();
    m_headers.clear();
    // The starting point is a working client, connected and with a token; a test has to ask for
    // the offline case.
    m_connected = true;
    m_hasToken = true;
    m_timestamp = 0;
    m_downloadFactory = DownloadFactory();
}

// Emits the event on the client's thread and returns when the directly connected receivers are
// done. The event is a local of that call, so a receiver must not keep the pointer or have it
// passed through a queued connection.
void FakeClient::fireBiz(int type, intptr_t payload)
{
    runOnThreadOf(this, [this, type, payload] {
        BizEvent event(type, payload);
        emit fireEvent(&event);
    });
}

// --- auth -------------------------------------------------------------------

void FakeAuthService::signIn(uint32_t code)
{
    // The state changes before the signal, and the lock is released in between, so a slot
    // connected to sigLogin can call islogin() and gets true. Any code but 0 leaves the sign-in
    // state as it was.
    if (code == 0) {
        {
            QMutexLocker locker(&m_mutex);
            m_loggedIn = true;
        }
        emit sigLogin();
    }
}

// Applies change to the stored user, only on success. It runs under the lock, so change must not
// call back into this fake, for instance currentUser(), which takes the same mutex.
void FakeAuthService::changeUser(uint32_t code, const std::function<void(TmUser &)> &change)
{
    if (code == 0) {
        QMutexLocker locker(&m_mutex);
        change(m_user);
    }
}

void FakeAuthService::loginViaPassword(const QString &mobile, const QString &password)
{
    // On success sigLogin comes first and sigLoginRet(0) after it; on failure only sigLoginRet
    // with the code. loginViaCode() keeps the same order.
    called("loginViaPassword", fakeArgs(mobile, password), [this](uint32_t code) {
        signIn(code);
        emit sigLoginRet(code);
    });
}

void FakeAuthService::loginViaCode(const QString &mobile, const QString &code)
{
    called("loginViaCode", fakeArgs(mobile, code), [this](uint32_t errcode) {
        signIn(errcode);
        emit sigLoginRet(errcode);
    });
}

void FakeAuthService::loginCode(const QString &mobile)
{
    called("loginCode", fakeArgs(mobile), [this](uint32_t code) { emit sigLoginCodeRet(code); });
}

void FakeAuthService::logout()
{
    // The account is signed out and sigLogout emitted whatever the code; only sigLogOutRet tells a
    // failure.
    called("logout", {}, [this](uint32_t code) {
        {
            QMutexLocker locker(&m_mutex);
            m_loggedIn = false;
        }
        emit sigLogout();
        emit sigLogOutRet(code);
    });
}

bool FakeAuthService::islogin()
{
    QMutexLocker locker(&m_mutex);
    return m_loggedIn;
}

// A successful registration also signs in, so sigLogin precedes sigRegisteRet. The stored user
// does not take over the name or the other fields; a test that needs them calls setUser().
void FakeAuthService::registe(const QString &name, const QString &mobile, const QString &company,
                              const QString &office, const QString &code, const QString &pass)
{
    called("registe", fakeArgs(name, mobile, company, office, code, pass),
           [this](uint32_t errcode) {
               signIn(errcode);
               emit sigRegisteRet(errcode);
           });
}

void FakeAuthService::registeCode(const QString &mobile)
{
    called("registeCode", fakeArgs(mobile),
           [this](uint32_t code) { emit sigRegisteCodeRet(code); });
}

void FakeAuthService::user()
{
    // The user is read when the answer runs, not when the call is made, so a change in between is
    // part of the answer. meetings() reads its list in the same way.
    called("user", {}, [this](uint32_t code) { emit sigUserRet(code, currentUser()); });
}

void FakeAuthService::meetings()
{
    called("meetings", {}, [this](uint32_t code) { emit sigMeetingsRet(code, currentMeetings()); });
}

void FakeAuthService::arrangeMeeting(const MeetingInfo &meeting)
{
    called("arrangeMeeting", fakeArgs(meeting), [this, meeting](uint32_t code) {
        if (code == 0) {
            // The locker ends with this block, so the meeting is stored and the mutex free when
            // the signal goes out: a slot that asks for the meetings again finds the new one.
            QMutexLocker locker(&m_mutex);
            m_meetings.append(meeting);
        }
        emit sigArrangeMeetingRet(code);
    });
}

void FakeAuthService::setRealname(const QString &realname)
{
    // The stored user is changed before the result signal, so a slot that reads currentUser() sees
    // the new name; an error code leaves the user alone. The company, department and email setters
    // work alike.
    called("setRealname", fakeArgs(realname), [this, realname](uint32_t code) {
        changeUser(code, [&](TmUser &user) { user.realname = realname; });
        emit sigSetRealnameRet(code);
    });
}

void FakeAuthService::setWorkCompany(const QString &company)
{
    called("setWorkCompany", fakeArgs(company), [this, company](uint32_t code) {
        changeUser(code, [&](TmUser &user) { user.hospitalname = company; });
        emit sigSetWorkCompanyRet(code);
    });
}

void FakeAuthService::setDepartment(const QString &department)
{
    called("setDepartment", fakeArgs(department), [this, department](uint32_t code) {
        changeUser(code, [&](TmUser &user) { user.officename = department; });
        emit sigSetDepartmentRet(code);
    });
}

void FakeAuthService::setEamil(const QString &email)
{
    called("setEamil", fakeArgs(email), [this, email](uint32_t code) {
        changeUser(code, [&](TmUser &user) { user.email = email; });
        emit sigSetEamilRet(code);
    });
}

void FakeAuthService::resetPasswordCode(const QString &mobile)
{
    called("resetPasswordCode", fakeArgs(mobile),
           [this](uint32_t code) { emit sigResetPasswordCodeRet(code); });
}

void FakeAuthService::resetPassword(const QString &mobile, const QString &code,
                                    const QString &password, const QString &password_confirmation)
{
    called("resetPassword", fakeArgs(mobile, code, password, password_confirmation),
           [this](uint32_t errcode) { emit sigResetPasswordRet(errcode); });
}

void FakeAuthService::setLoggedIn(bool loggedIn)
{
    QMutexLocker locker(&m_mutex);
    m_loggedIn = loggedIn;
}

void FakeAuthService::setUser(const TmUser &user)
{
    QMutexLocker locker(&m_mutex);
    m_user = user;
}

TmUser FakeAuthService::currentUser() const
{
    QMutexLocker locker(&m_mutex);
    return m_user;
}

void FakeAuthService::setMeetings(const QList<MeetingInfo> &meetings)
{
    QMutexLocker locker(&m_mutex);
    m_meetings = meetings;
}

QList<MeetingInfo> FakeAuthService::currentMeetings() const
{
    QMutexLocker locker(&m_mutex);
    return m_meetings;
}

void FakeAuthService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_loggedIn = false;
    m_user = TmUser();
    m_meetings.clear();
}

// --- room -------------------------------------------------------------------

namespace {
// The text thrown for an unknown id; for getPeer and 42 it reads "getPeer: no such peer where id =
// 42".
QString noPeerText(const char *operation, uint32_t id)
{
    return QStringLiteral("%1: no such peer where id = %2").arg(QLatin1String(operation)).arg(id);
}
} // namespace

// Changes a peer in place under the lock, so change must not call the fake's own methods that
// lock. An empty change only checks that the peer exists. Maps handed out earlier by getPeers()
// are copies and keep the old values.
void FakeRoomService::holdPeer(uint32_t id, const std::function<void(PeerInfo &)> &change)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_peers.find(id);
    if (it == m_peers.end()) {
        // A QString is thrown by value, so the caller has to catch QString. The locker releases
        // the mutex as the exception leaves; getPeer() does the same.
        throw noPeerText("holdPeer", id);
    }
    if (change) {
        change(*it);
    }
}

// This and the next four setters log the call and then change the stored room at once. They emit
// no result signal; the new value shows in getRoom().
void FakeRoomService::setCloseMicrophone(bool close)
{
    called("setCloseMicrophone", fakeArgs(close));
    QMutexLocker locker(&m_mutex);
    m_room.closeMicrophone = close;
}

void FakeRoomService::setCloseCamera(bool close)
{
    called("setCloseCamera", fakeArgs(close));
    QMutexLocker locker(&m_mutex);
    m_room.closeCamera = close;
}

void FakeRoomService::setRoomPass(const QString &password)
{
    called("setRoomPass", fakeArgs(password));
    QMutexLocker locker(&m_mutex);
    m_room.roompass = password;
}

void FakeRoomService::setRecord(bool record)
{
    called("setRecord", fakeArgs(record));
    QMutexLocker locker(&m_mutex);
    m_room.isrecord = record;
}

void FakeRoomService::setRoomBackgroundUrl(int kind, const QString &url)
{
    called("setRoomBackgroundUrl", fakeArgs(kind, url));
    QMutexLocker locker(&m_mutex);
    m_room.setBackground(kind, url);
}

QMap<uint32_t, PeerInfo> FakeRoomService::getPeers()
{
    QMutexLocker locker(&m_mutex);
    return m_peers;
}

PeerInfo FakeRoomService::getPeer(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_peers.constFind(id);
    if (it == m_peers.constEnd()) {
        throw noPeerText("getPeer", id);
    }
    return *it;
}

// Unlike getPeer() this does not throw: without a peer under the current id it returns a default
// PeerInfo.
PeerInfo FakeRoomService::getCurrentPeer()
{
    QMutexLocker locker(&m_mutex);
    return m_peers.value(m_currentId);
}

// The stored id counts only while its peer is in the map. After setCurrentId(7) the answer is 0
// until a peer 7 is added, then 7, so a test may set the two in either order.
uint32_t FakeRoomService::getCurrentId()
{
    QMutexLocker locker(&m_mutex);
    return m_peers.contains(m_currentId) ? m_currentId : 0;
}

// Forgets the membership and the peers but keeps the room record and the joins still waiting for
// an answer.
void FakeRoomService::clear()
{
    called("clear", {});
    QMutexLocker locker(&m_mutex);
    m_joined = false;
    m_peers.clear();
    m_currentId = 0;
}

bool FakeRoomService::isJoin()
{
    QMutexLocker locker(&m_mutex);
    return m_joined;
}

Room FakeRoomService::getRoom()
{
    QMutexLocker locker(&m_mutex);
    return m_room;
}

void FakeRoomService::updateRoom()
{
    called("updateRoom", {}, [this](uint32_t code) { emit sigUpdateRoomRet(code); });
}

void FakeRoomService::join(const QString &roomnum, const QString &displayname,
                           const QString &password, const TmRunTimeEnv &env, quint64 ticket)
{
    // Noted before the call is handed to called(), so the ticket is already in the list when its
    // answer takes it out. The other way round, an answer given at once would leave it listed as
    // unanswered.
    noteJoin(ticket);
    called("join", fakeArgs(roomnum, displayname, password, env, ticket),
           [this, ticket](uint32_t code) { answerTicket(ticket, code); });
}

void FakeRoomService::joinViaPassword(const QString &roomnum, const QString &displayname,
                                      const QString &password, quint64 ticket)
{
    noteJoin(ticket);
    called("joinViaPassword", fakeArgs(roomnum, displayname, password, ticket),
           [this, ticket](uint32_t code) { answerTicket(ticket, code); });
}

void FakeRoomService::noteJoin(quint64 ticket)
{
    QMutexLocker locker(&m_mutex);
    m_unansweredJoins.append(ticket);
}

// Only logged: the ticket stays among the unanswered joins until it is answered or dropped, so a
// test can still play an answer that comes after the join was given up.
void FakeRoomService::giveUpJoin(quint64 ticket)
{
    called("giveUpJoin", fakeArgs(ticket));
}

// Answers the oldest waiting join. With tickets 5 and 6 waiting, the first call emits
// sigJoinRet(code, 5) and the second sigJoinRet(code, 6). With none waiting the signal still goes
// out, with ticket 0.
void FakeRoomService::answerJoin(uint32_t code)
{
    quint64 ticket = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_unansweredJoins.isEmpty()) {
            ticket = m_unansweredJoins.first();
        }
    }
    answerTicket(ticket, code);
}

QList<quint64> FakeRoomService::unansweredJoins() const
{
    QMutexLocker locker(&m_mutex);
    return m_unansweredJoins;
}

void FakeRoomService::dropJoin(quint64 ticket)
{
    // What the real service answers a join that never went out.
    constexpr uint32_t kNetworkError = 701;
    // A ticket that has had its answer gets no second one, so a test may call this without knowing
    // whether the join is still open.
    if (unansweredJoins().contains(ticket)) {
        answerTicket(ticket, kNetworkError);
    }
}

// The common end of the ways to answer a join. Ticket and state are settled before the signal, so
// a slot finds isJoin() true after a success; an error code does not undo an earlier join. A
// ticket not in the list is simply passed on in the signal.
void FakeRoomService::answerTicket(quint64 ticket, uint32_t code)
{
    {
        QMutexLocker locker(&m_mutex);
        m_unansweredJoins.removeOne(ticket);
        if (code == 0) {
            m_joined = true;
        }
    }
    emit sigJoinRet(code, ticket);
}

void FakeRoomService::leave()
{
    // Membership, peers and current id are gone before sigLeaveRet, also when the code is an
    // error. The room record stays.
    called("leave", {}, [this](uint32_t code) {
        {
            QMutexLocker locker(&m_mutex);
            m_joined = false;
            m_peers.clear();
            m_currentId = 0;
        }
        emit sigLeaveRet(code);
    });
}

// Only the result is reported. The stored peer keeps its old name, so a test that wants the new
// one to show changes the peer with holdPeer() or setPeer().
void FakeRoomService::changeDisplayName(const QString &name)
{
    called("changeDisplayName", fakeArgs(name),
           [this](uint32_t code) { emit sigChangeDisplayNameRet(code); });
}

void FakeRoomService::setCamera(bool flag)
{
    called("setCamera", fakeArgs(flag), [this](uint32_t code) { emit sigSetCameraRet(code); });
}

void FakeRoomService::setAudio(bool flag)
{
    called("setAudio", fakeArgs(flag), [this](uint32_t code) { emit sigSetAudioRet(code); });
}

bool FakeRoomService::hasPeer(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    return m_peers.contains(id);
}

void FakeRoomService::updateBackground()
{
    // sigUpdateBackground carries no code, so the callback ignores the one it is given.
    called(
        "updateBackground", {}, [this](uint32_t) { emit sigUpdateBackground(); }, Answer::Always);
}

void FakeRoomService::downloadBgEndRet(const QString &path)
{
    called(
        "downloadBgEndRet", fakeArgs(path), [this, path](uint32_t) { emit sigDownload(path); },
        Answer::Always);
}

void FakeRoomService::setRoom(const Room &room)
{
    QMutexLocker locker(&m_mutex);
    m_room = room;
}

void FakeRoomService::setJoined(bool joined)
{
    QMutexLocker locker(&m_mutex);
    m_joined = joined;
}

void FakeRoomService::setCurrentId(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    m_currentId = id;
}

// Keyed by the peer's own id: a second peer with the same id replaces the first. No signal tells
// of the change.
void FakeRoomService::setPeer(const PeerInfo &peer)
{
    QMutexLocker locker(&m_mutex);
    m_peers.insert(peer.id, peer);
}

void FakeRoomService::setPeer(uint32_t id, const QString &name, int role)
{
    setPeer(makePeer(id, name, role));
}

void FakeRoomService::removePeer(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    m_peers.remove(id);
}

// Takes the map as it is. Lookups go by key, so each key should equal the id inside its peer;
// setPeer() keeps that by itself.
void FakeRoomService::setPeers(const QMap<uint32_t, PeerInfo> &peers)
{
    QMutexLocker locker(&m_mutex);
    m_peers = peers;
}

void FakeRoomService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_peers.clear();
    m_currentId = 0;
    m_room = Room();
    m_joined = false;
    m_unansweredJoins.clear();
}

PeerInfo FakeRoomService::makePeer(uint32_t id, const QString &name, int role)
{
    PeerInfo peer;
    peer.id = id;
    peer.displayname = name;
    peer.role = role;
    return peer;
}

// --- agenda -----------------------------------------------------------------

void FakeRoomBizService::hasPeriods()
{
    // The signal carries only yes or no, so the code is dropped. The periods are looked up when
    // the answer runs.
    called("hasPeriods", {}, [this](uint32_t) { emit sigHasPeriodsRet(!periods().isEmpty()); });
}

void FakeRoomBizService::getPeriods()
{
    called("getPeriods", {}, [this](uint32_t code) { emit sigGetPeriodsRet(code, periods()); });
}

void FakeRoomBizService::getCurrentPeriod()
{
    called("getCurrentPeriod", {}, [this](uint32_t code) {
        const QMap<uint32_t, Period> all = periods();
        // Without periods there is nothing to report, and no signal is emitted whatever the code.
        if (all.isEmpty()) {
            return;
        }
        // Starts from the lowest key and takes the first period in progress, if there is one. With
        // periods 3, 5 and 8, of which 5 and 8 are in progress, the answer is 5; with none in
        // progress it is 3.
        Period current = all.first();
        for (const Period &period : all) {
            if (period.inprogress) {
                current = period;
                break;
            }
        }
        emit sigGetCurrentPeriodRet(code, current);
    });
}

void FakeRoomBizService::changedAgendaShow()
{
    called(
        "changedAgendaShow", {}, [this](uint32_t) { emit sigChangeAgendaShow(); }, Answer::Always);
}

void FakeRoomBizService::setPeriods(const QMap<uint32_t, Period> &periods)
{
    QMutexLocker locker(&m_mutex);
    m_periods = periods;
}

QMap<uint32_t, Period> FakeRoomBizService::periods() const
{
    QMutexLocker locker(&m_mutex);
    return m_periods;
}

void FakeRoomBizService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_periods.clear();
}

// --- chat -------------------------------------------------------------------

void FakeMessageService::getHistory()
{
    called("getHistory", {}, [this](uint32_t code) {
        // A failed history request has no signal of its own here: the receiver hears nothing.
        if (code == 0) {
            emit sigMessageInit(0, messages());
        }
    });
}

QList<Message> FakeMessageService::messages()
{
    QMutexLocker locker(&m_mutex);
    return m_messages.values();
}

void FakeMessageService::clear()
{
    called("clear", {});
    QMutexLocker locker(&m_mutex);
    m_messages.clear();
}

// The text goes into the log and not into messages(). A test that wants it to appear in the
// history adds it with addMessage().
void FakeMessageService::send(const QString &text)
{
    called("send", fakeArgs(text), [this](uint32_t code) { emit sigSendMessageRet(code); });
}

void FakeMessageService::sendTo(const QString &text, uint32_t topeer)
{
    called("sendTo", fakeArgs(text, topeer),
           [this](uint32_t code) { emit sigSendMessageRet(code); });
}

// Replaces the whole history without emitting anything; windows learn of it through getHistory()
// or a signal the test emits.
void FakeMessageService::setMessages(const QList<Message> &messages)
{
    QMutexLocker locker(&m_mutex);
    m_messages.clear();
    for (const Message &message : messages) {
        m_messages.insert(message.id, message);
    }
}

void FakeMessageService::addMessage(const Message &message)
{
    QMutexLocker locker(&m_mutex);
    m_messages.insert(message.id, message);
}

void FakeMessageService::removeMessage(int id)
{
    QMutexLocker locker(&m_mutex);
    m_messages.remove(id);
}

void FakeMessageService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_messages.clear();
}

// --- admin ------------------------------------------------------------------

void FakeAdminService::auth(const QString &password)
{
    called("auth", fakeArgs(password), [this](uint32_t code) {
        // setAuth() takes and releases the lock itself, so it must not be called with m_mutex
        // held. The authorisation is in place before sigAuthRet, and an error code does not take
        // away an earlier one.
        if (code == 0) {
            setAuth(true);
        }
        emit sigAuthRet(code);
    });
}

void FakeAdminService::authUnion(const QString &password)
{
    // Answers through the same signal as auth(), so a receiver cannot tell from it which of the
    // two was called; the log can.
    called("authUnion", fakeArgs(password), [this](uint32_t code) {
        if (code == 0) {
            setAuth(true);
        }
        emit sigAuthRet(code);
    });
}

bool FakeAdminService::isAuth()
{
    QMutexLocker locker(&m_mutex);
    return m_auth;
}

void FakeAdminService::clear()
{
    called("clear", {});
    setAuth(false);
}

// The orders below that need no more than a plain answer go through simple(), given the log name,
// the result signal and the arguments in the order of the signature. Tests look calls up by that
// name, so it must equal the method's.
void FakeAdminService::setPeerCamera(uint32_t peerId, bool allowed)
{
    simple("setPeerCamera", &IAdminService::sigSetPeerCameraRet, peerId, allowed);
}

// No answer callback is passed, here or in requirePeerMicrophone(): the test sees the request only
// in the log.
void FakeAdminService::requirePeerCamera(uint32_t peerId)
{
    called("requirePeerCamera", fakeArgs(peerId));
}

void FakeAdminService::requirePeerMicrophone(uint32_t peerId)
{
    called("requirePeerMicrophone", fakeArgs(peerId));
}

void FakeAdminService::setPeerAudio(uint32_t peerId, bool allowed)
{
    simple("setPeerAudio", &IAdminService::sigSetPeerAudioRet, peerId, allowed);
}

void FakeAdminService::setPeerShare(uint32_t peerId, bool allowed)
{
    simple("setPeerShare", &IAdminService::sigSetPeerShareRet, peerId, allowed);
}

void FakeAdminService::setPeerWords(uint32_t peerId, bool allowed)
{
    simple("setPeerWords", &IAdminService::sigSetPeerWordsRet, peerId, allowed);
}

void FakeAdminService::setPeerName(uint32_t peerId, const QString &name)
{
    simple("setPeerName", &IAdminService::sigSetPeerNameRet, peerId, name);
}

void FakeAdminService::setAllWords(bool allowed)
{
    simple("setAllWords", &IAdminService::sigSetAllWordsRet, allowed);
}

void FakeAdminService::setAllAudio(bool allowed)
{
    simple("setAllAudio", &IAdminService::sigSetAllAudioRet, allowed);
}

void FakeAdminService::chickOutPeer(uint32_t peerId, bool black)
{
    simple("chickOutPeer", &IAdminService::sigChickOutRet, peerId, black);
}

void FakeAdminService::closeMeeting()
{
    simple("closeMeeting", &IAdminService::sigCloseMeetingRet);
}

void FakeAdminService::setPeerBlack(uint32_t peerId)
{
    simple("setPeerBlack", &IAdminService::sigSetPeerBlackRet, peerId);
}

void FakeAdminService::changeRoomName(const QString &name)
{
    simple("changeRoomName", &IAdminService::sigChangeRoomNameRet, name);
}

void FakeAdminService::changeRoomPass(const QString &password)
{
    simple("changeRoomPass", &IAdminService::sigChangeRoomPassRet, password);
}

void FakeAdminService::setRoomJoinAble(bool joinable)
{
    simple("setRoomJoinAble", &IAdminService::sigChangeRoomJoinAbleRet, joinable);
}

void FakeAdminService::setRoomBackground(const QString &type, const QString &url,
                                         const QString &path)
{
    // Written out with called() because the answer carries url and path besides the code; the type
    // is only logged.
    called("setRoomBackground", fakeArgs(type, url, path),
           [this, url, path](uint32_t code) { emit sigSetRoomBackgroundRet(code, url, path); });
}

void FakeAdminService::setRoomFocus(bool focus, uint32_t peerId)
{
    simple("setRoomFocus", &IAdminService::sigSetRoomFocusRet, focus, peerId);
}

void FakeAdminService::setRoomFocusStream(bool focus, const QString &streamId)
{
    simple("setRoomFocusStream", &IAdminService::sigSetRoomFocusStreamRet, focus, streamId);
}

void FakeAdminService::setRoomLayoutFollow(bool follow)
{
    simple("setRoomLayoutFollow", &IAdminService::sigSetRoomLayoutFollowRet, follow);
}

void FakeAdminService::setRoomLayout(PositionStyle layout)
{
    simple("setRoomLayout", &IAdminService::sigSetRoomLayoutRet, layout);
}

void FakeAdminService::setRoomHideNoCamera(bool hide)
{
    simple("setRoomHideNoCamera", &IAdminService::sigSetRoomHideNoCameraRet, hide);
}

void FakeAdminService::setRoomVideoStyle(Room::VedioStyle style)
{
    simple("setRoomVideoStyle", &IAdminService::sigSetRoomVideoStyleRet, style);
}

void FakeAdminService::setRoomVideoMargin(const QString &margin)
{
    simple("setRoomVideoMargin", &IAdminService::sigSetRoomVideoMarginRet, margin);
}

void FakeAdminService::setPeerUnionHost(bool raise, uint32_t peerId)
{
    simple("setPeerUnionHost", &IAdminService::sigSetPeerUnionHostRet, raise, peerId);
}

void FakeAdminService::setPeerHost(uint32_t peerId)
{
    simple("setPeerHost", &IAdminService::sigSetPeerHostRet, peerId);
}

void FakeAdminService::setCurrentPeriod(uint32_t bizid)
{
    simple("setCurrentPeriod", &IAdminService::sigSetCurrentPeriodRet, bizid);
}

void FakeAdminService::setPeerAppData(uint32_t peerId, const QString &appData)
{
    simple("setPeerAppData", &IAdminService::sigSetPeerAppDataRet, peerId, appData);
}

void FakeAdminService::setVideoClarity(uint32_t peerId, uint32_t clarity)
{
    called("setVideoClarity", fakeArgs(peerId, clarity));
}

// The answer repeats key and value. They are not merged into what getRoomInfo() answers, which
// stays the reply set with setRoomInfoReply().
void FakeAdminService::setRoomInfo(const QString &key, const QString &value)
{
    called("setRoomInfo", fakeArgs(key, value),
           [this, key, value](uint32_t code) { emit sigSetRoomInfoRet(code, key, value); });
}

void FakeAdminService::getRoomInfo()
{
    // The reply is copied under the lock when the answer runs and emitted after it, so the test
    // can set it after the call as long as the answer has not run. getRoomPsw() does the same with
    // its own reply.
    called("getRoomInfo", {}, [this](uint32_t code) {
        json reply;
        {
            QMutexLocker locker(&m_mutex);
            reply = m_roomInfoReply;
        }
        emit sigGetRoomInfoRet(code, reply);
    });
}

void FakeAdminService::getRoomPsw()
{
    called("getRoomPsw", {}, [this](uint32_t code) {
        json reply;
        {
            QMutexLocker locker(&m_mutex);
            reply = m_roomPswReply;
        }
        emit sigGetRoomPswRet(code, reply);
    });
}

void FakeAdminService::setAuth(bool authorised)
{
    QMutexLocker locker(&m_mutex);
    m_auth = authorised;
}

void FakeAdminService::setRoomInfoReply(const json &reply)
{
    QMutexLocker locker(&m_mutex);
    m_roomInfoReply = reply;
}

void FakeAdminService::setRoomPswReply(const json &reply)
{
    QMutexLocker locker(&m_mutex);
    m_roomPswReply = reply;
}

void FakeAdminService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_auth = false;
    // An empty object and not a null value, so that a receiver that treats the reply as an object
    // finds one without the keys.
    m_roomInfoReply = json::object();
    m_roomPswReply = json::object();
}

// --- share ------------------------------------------------------------------

void FakeShareService::preShareSetting()
{
    called("preShareSetting", {});
}

void FakeShareService::onSelectSpeaker(Speaker speaker)
{
    called(
        "onSelectSpeaker", fakeArgs(speaker),
        [this, speaker](uint32_t) {
            // Stored before the signal, so a slot on sigPreShareFinish that asks getSpeaker() gets
            // the speaker just chosen.
            setSpeaker(speaker);
            emit sigPreShareFinish();
        },
        Answer::Always);
}

void FakeShareService::onSkipSelectSpeaker()
{
    called(
        "onSkipSelectSpeaker", {},
        [this](uint32_t) {
            {
                QMutexLocker locker(&m_mutex);
                // Id 0 marks that no speaker was chosen. The other fields keep the values of an
                // earlier choice, so a reader has to go by the id.
                m_speaker.id = 0;
            }
            emit sigPreShareFinish();
        },
        Answer::Always);
}

PeerInfo FakeShareService::getSharingPeer()
{
    QMutexLocker locker(&m_mutex);
    return m_sharingPeer;
}

Speaker FakeShareService::getSpeaker()
{
    QMutexLocker locker(&m_mutex);
    return m_speaker;
}

bool FakeShareService::isShareing()
{
    QMutexLocker locker(&m_mutex);
    return m_sharing;
}

// Independent of setSharingPeer(): neither setter touches the other's value, so a test of a
// running share sets both.
void FakeShareService::setSharing(bool sharing)
{
    QMutexLocker locker(&m_mutex);
    m_sharing = sharing;
}

void FakeShareService::setSharingPeer(const PeerInfo &peer)
{
    QMutexLocker locker(&m_mutex);
    m_sharingPeer = peer;
}

void FakeShareService::setSpeaker(const Speaker &speaker)
{
    QMutexLocker locker(&m_mutex);
    m_speaker = speaker;
}

void FakeShareService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_sharing = false;
    m_sharingPeer = PeerInfo();
    m_speaker = Speaker();
}

// --- version ----------------------------------------------------------------

void FakeVersionService::downloadLatest()
{
    called("downloadLatest", {});
}

void FakeVersionService::cancel()
{
    called("cancel", {});
}

void FakeVersionService::resetFake()
{
    resetLog();
}

// --- signalling -------------------------------------------------------------

void FakeSiglingService::sendSigling(const QString &cmd, const json &body, Room::Scope scope)
{
    // sent() reads these arguments back by position, so their order here and there must change
    // together.
    called("sendSigling", fakeArgs(cmd, body, scope),
           [this](uint32_t code) { emit sigSendSiglingRet(code); });
}

void FakeSiglingService::sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                                       Room::Scope scope)
{
    called("sendSiglingTo", fakeArgs(cmd, body, to, scope),
           [this](uint32_t code) { emit sigSendSiglingRet(code); });
}

void FakeSiglingService::knock()
{
    called("knock", {}, [this](uint32_t code) { emit sigKnockRet(code); });
}

// Rebuilds the messages from the call log, oldest first, in place of a store of their own;
// clearing the log therefore empties this list too.
QList<FakeSiglingService::Sent> FakeSiglingService::sent() const
{
    QList<Sent> messages;
    for (const Call &call : allCalls()) {
        const bool toAll = call.method == QLatin1String("sendSigling");
        if (!toAll && call.method != QLatin1String("sendSiglingTo")) {
            continue;
        }
        Sent sent;
        sent.cmd = call.args.value(0).toString();
        sent.body = call.args.value(1).value<json>();
        // The two methods log different lists: (cmd, body, scope) and (cmd, body, to, scope).
        // Position 2 is thus the scope of a message to all, but the receiver of a directed one,
        // whose scope follows at 3. A message to all is given receiver 0.
        sent.to = toAll ? 0 : call.args.value(2).toUInt();
        sent.scope = call.args.value(toAll ? 2 : 3).toInt();
        sent.onOwnThread = call.onOwnThread;
        messages << sent;
    }
    return messages;
}

QList<FakeSiglingService::Sent> FakeSiglingService::sent(const QString &cmd) const
{
    QList<Sent> messages;
    const QList<Sent> all = sent();
    for (const Sent &message : all) {
        if (message.cmd == cmd) {
            messages << message;
        }
    }
    return messages;
}

void FakeSiglingService::resetFake()
{
    resetLog();
}

// --- media ------------------------------------------------------------------

QList<TmStreamInfo> FakeMediaService::getPeerStreams(uint32_t peerId)
{
    QMutexLocker locker(&m_mutex);
    QList<TmStreamInfo> streams;
    // Read through a const view, so that the loop does not detach the shared map. The result
    // follows the order of the map's keys, not the order in which the streams were added.
    for (const TmStreamInfo &info : qAsConst(m_streams)) {
        if (belongsTo(info, peerId)) {
            streams << info;
        }
    }
    return streams;
}

// Like updateStream() and closeStream(), this only hands the info back in the answer. The stored
// streams stay as they are; the test changes them with setStream() and removeStream().
void FakeMediaService::createStream(TmStreamInfo info)
{
    called("createStream", fakeArgs(info),
           [this, info](uint32_t code) { emit sigCreateStreamRet(code, info); });
}

void FakeMediaService::updateStream(TmStreamInfo info)
{
    called("updateStream", fakeArgs(info),
           [this, info](uint32_t code) { emit sigUpdateStreamRet(code, info); });
}

void FakeMediaService::closeStream(TmStreamInfo info)
{
    called("closeStream", fakeArgs(info),
           [this, info](uint32_t code) { emit sigCloseStreamRet(code, info); });
}

QMap<QString, TmStreamInfo> FakeMediaService::getStreamInfos()
{
    QMutexLocker locker(&m_mutex);
    return m_streams;
}

TmStreamInfo FakeMediaService::getStreamInfo(const QString &streamId)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_streams.constFind(streamId);
    if (it == m_streams.constEnd()) {
        // Throws a string literal, so it is caught as const char *, whereas FakeRoomService throws
        // a QString for an unknown peer.
        throw "stream info not exists";
    }
    return it.value();
}

void FakeMediaService::setStream(const TmStreamInfo &info)
{
    QMutexLocker locker(&m_mutex);
    m_streams.insert(info.streamId, info);
}

void FakeMediaService::removeStream(const QString &streamId)
{
    QMutexLocker locker(&m_mutex);
    m_streams.remove(streamId);
}

// Stored as given, and getStreamInfo() looks up by key, so each key should equal the streamId of
// its stream, as setStream() ensures.
void FakeMediaService::setStreams(const QMap<QString, TmStreamInfo> &streams)
{
    QMutexLocker locker(&m_mutex);
    m_streams = streams;
}

void FakeMediaService::resetFake()
{
    resetLog();
    QMutexLocker locker(&m_mutex);
    m_streams.clear();
}

// Builds a record only; it reaches the fake once the test passes it to setStream() or
// setStreams(). Fields not named here keep their defaults.
TmStreamInfo FakeMediaService::makeStream(uint32_t peerId, const QString &streamId, int type,
                                          bool paused)
{
    TmStreamInfo info;
    info.peerid = peerId;
    info.streamId = streamId;
    info.streamType = type;
    info.paused = paused;
    return info;
}

// --- crash ------------------------------------------------------------------

void FakeCrashService::uploadLogs()
{
    called("uploadLogs", {});
}

void FakeCrashService::resetFake()
{
    resetLog();
}

// --- fixture ----------------------------------------------------------------

namespace {

// A chain of hand-offs longer than this is a loop, not a chain.
constexpr int kMaxFlushRounds = 100;

// Counts the events delivered to objects of the GUI thread while installed on
// the application.
class DeliveryCounter : public QObject
{
public:
    int delivered = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++delivered;
        // False lets the event go on to its receiver; true would swallow it, and the chain being
        // counted would stop.
        return false;
    }
};

} // namespace

// Creates the fakes and registers each under its interface type, so that code asking the kernel
// for IClient, say, gets the FakeClient. The pointers kept here serve the test; this class deletes
// none of the fakes itself.
FakeServices::FakeServices()
{
    IKernel *kernel = getKernel();
    m_storage = new FakeStorageService;
    m_client = new FakeClient;
    m_auth = new FakeAuthService;
    m_room = new FakeRoomService;
    m_roomBiz = new FakeRoomBizService;
    m_message = new FakeMessageService;
    m_admin = new FakeAdminService;
    m_share = new FakeShareService;
    m_version = new FakeVersionService;
    m_sigling = new FakeSiglingService;
    m_media = new FakeMediaService;
    m_crash = new FakeCrashService;
    // The application's registration order.
    const bool registered = kernel->registerInterface<IStorageService>(m_storage)
                            && kernel->registerInterface<IClient>(m_client)
                            && kernel->registerInterface<IAuthService>(m_auth)
                            && kernel->registerInterface<IRoomService>(m_room)
                            && kernel->registerInterface<IRoomBizService>(m_roomBiz)
                            && kernel->registerInterface<IMessageService>(m_message)
                            && kernel->registerInterface<IAdminService>(m_admin)
                            && kernel->registerInterface<IShareService>(m_share)
                            && kernel->registerInterface<IVersionService>(m_version)
                            && kernel->registerInterface<ISiglingService>(m_sigling)
                            && kernel->registerInterface<IMediaService>(m_media)
                            && kernel->registerInterface<ICrashService>(m_crash);
    // The registrations are chained with &&, so the first one refused skips the rest. Going on
    // with half a set would mix fakes with foreign services, hence the end of the program.
    if (!registered) {
        qFatal("FakeServices: the process kernel already holds services (one FakeServices "
               "at a time, and none beside the application's)");
    }
    if (!kernel->isRunning()) {
        kernel->start();
    }
    m_context = std::make_unique<FakeAppContext>();
    m_context->install();
}

FakeServices::~FakeServices()
{
    // The context stops being the instance before the kernel is released, but is destroyed only
    // afterwards, so the object still exists while the services shut down.
    m_context->uninstall();
    releaseKernel();
    m_context.reset();
}

void FakeServices::runOnKernel(const std::function<void()> &fn)
{
    // The client serves as an object that lives on the kernel thread; any other fake there would
    // do. If that thread is not running, fn runs on the caller's instead.
    runOnThreadOf(m_client, fn);
}

// Alternates between the two threads until a round delivers nothing here. If an answer makes a
// window send a second request, round 1 delivers the first answer, round 2 the second, and round 3
// delivers nothing and ends the loop. Call it on the GUI thread: sendPostedEvents() serves the
// calling thread. Timers that have not fired yet are not waited for.
bool FakeServices::flush()
{
    // A round that delivers nothing on the GUI thread leaves nothing queued:
    // the kernel ran all that was queued to it before the round, and its
    // answers would have been delivered in this round.
    DeliveryCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    int round = 0;
    bool settled = true;
    do {
        // Rounds 1 to 100 are carried out; if the 100th still delivered something, the loop gives
        // up here before a further one. A chain may thus have 99 busy rounds and a quiet last one.
        if (++round > kMaxFlushRounds) {
            settled = false;
            break;
        }
        // The empty function is queued behind what the kernel thread already has waiting, so its
        // return means that work has been done and its answers are posted.
        runOnKernel([] {});
        // Set back before each delivery, so that the loop condition sees only what this round
        // delivered.
        counter.delivered = 0;
        QCoreApplication::sendPostedEvents();
    } while (counter.delivered > 0);
    QCoreApplication::instance()->removeEventFilter(&counter);
    // What the test checks next would be a state in the middle of the chain.
    // A failed check of the test (QEXPECT_FAIL applies, as to QVERIFY).
    const QByteArray why = QByteArrayLiteral("still busy after ")
                           + QByteArray::number(kMaxFlushRounds)
                           + QByteArrayLiteral(" round trips");
    // A failure is recorded in the running test even if the caller ignores the result, as
    // resetFakes() does.
    return QTest::qVerify(settled, "FakeServices::flush()", why.constData(), __FILE__, __LINE__);
}

void FakeServices::resetFakes()
{
    // A handler may hold the last test function's locals: it goes before that
    // function's stray calls land.
    forEachFake([](auto *fake) { fake->clearScripts(); });
    // Let the late calls land while the fakes still hold the old state. They still write to the
    // logs and stores, which is why the reset comes after this and not before; otherwise they
    // would show up in the next test function.
    flush();
    forEachFake([](auto *fake) { fake->resetFake(); });
    // Clears only what resetCounters() covers: the language, the arguments and the meeting factory
    // stay as the last test function left them.
    m_context->resetCounters();
}
