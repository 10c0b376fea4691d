/*
 * Drives the sign-in service through a real client against a development server running in the
 * same process, and checks both ends. A test posts its calls to the client's kernel thread; the
 * answers come back as queued signals, are recorded in arrival order, and are compared with the
 * server's own accounts, tokens and request counts. Stored tokens, startup faults and changed
 * settings must be in place before the client starts, because the start itself fetches an access
 * token and may renew the login. The tests share one server and a growing list of secrets, which
 * the last one looks for in the log files.
 */
#include "base/events.h"
#include "base/logging.h"
#include "base/paths.h"
#include "devserver/authapi.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "kernel/client.h"
#include "kernel/storageservice.h"
#include "services/authservice.h"
#include "services/roomservice.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// Given to the service as its startup answer timeout. It lets the row whose renewal is never
// answered finish quickly, far inside the 20 seconds that AuthClient::start() waits.
constexpr int kShortWatchdogMs = 300;

// Every answer signal of the service, in arrival order, delivered queued into
// the test's thread.
class AuthSignals : public QObject
{
public:
    // The recorder is the context object of each connection, so the slots run in the thread it was
    // created in. The lists are therefore filled and read in the test's thread and need no lock,
    // but they grow only while that thread processes events.
    explicit AuthSignals(IAuthService *auth)
    {
        // Builds one recording slot per signal name. The slot keeps the bare pointer, not a copy
        // of the text, so the name must outlive the connection; string literals do.
        auto code = [this](const char *name) {
            return [this, name](uint32_t errcode) { add(name, errcode); };
        };
        // Queued even if a signal were emitted in the test's own thread, so an entry never appears
        // in the middle of the statement that caused it.
        const auto queued = Qt::QueuedConnection;
        connect(auth, &IAuthService::sigLoginRet, this, code("loginRet"), queued);
        connect(auth, &IAuthService::sigLogOutRet, this, code("logoutRet"), queued);
        connect(auth, &IAuthService::sigLoginCodeRet, this, code("loginCodeRet"), queued);
        connect(auth, &IAuthService::sigRegisteRet, this, code("registeRet"), queued);
        connect(auth, &IAuthService::sigRegisteCodeRet, this, code("registeCodeRet"), queued);
        connect(auth, &IAuthService::sigSetRealnameRet, this, code("setRealnameRet"), queued);
        connect(auth, &IAuthService::sigSetWorkCompanyRet, this, code("setWorkCompanyRet"), queued);
        connect(auth, &IAuthService::sigSetDepartmentRet, this, code("setDepartmentRet"), queued);
        connect(auth, &IAuthService::sigSetEamilRet, this, code("setEamilRet"), queued);
        connect(auth, &IAuthService::sigResetPasswordCodeRet, this, code("resetCodeRet"), queued);
        connect(auth, &IAuthService::sigResetPasswordRet, this, code("resetRet"), queued);
        // The flag is stored as 1 or 0 so that it fits the same list as the error codes. Here 1 is
        // the good result, while for the answers that carry an error code it is 0.
        connect(auth, &IAuthService::sigLoginAuto, this,
                [this](bool ok) { add("loginAuto", ok ? 1 : 0); }, queued);
        // This signal and the next carry no value. The 0 is a filler, so tests look at their count
        // and position rather than at last().
        connect(auth, &IAuthService::sigLogin, this, [this] { add("login", 0); }, queued);
        connect(auth, &IAuthService::sigLogout, this, [this] { add("logout", 0); }, queued);
        connect(auth, &IAuthService::sigArrangeMeetingRet, this, code("arrangeMeetingRet"), queued);
        // The entry and the list are set in one slot call, so a test that sees the new count also
        // sees the list belonging to it. Each answer replaces the list of the one before.
        connect(auth, &IAuthService::sigMeetingsRet, this,
                [this](uint32_t errcode, QList<MeetingInfo> list) {
                    add("meetingsRet", errcode);
                    meetings = list;
                },
                queued);
        connect(auth, &IAuthService::sigUserRet, this,
                [this](uint32_t errcode, TmUser user) {
                    add("userRet", errcode);
                    lastUser = user;
                },
                queued);
    }

    // Counts exact name matches since the last clear(), not since the client started.
    int count(const QString &name) const { return names().count(name); }
    QStringList names() const
    {
        QStringList out;
        for (const auto &entry : entries) {
            out << entry.first;
        }
        return out;
    }
    // Gives the value of the newest entry with this name, searching from the back.
    uint32_t last(const QString &name) const
    {
        for (int i = entries.size() - 1; i >= 0; --i) {
            if (entries.at(i).first == name) {
                return entries.at(i).second;
            }
        }
        // Returned when no such entry exists. It differs from 0, so a check for success fails when
        // the answer never came instead of passing by accident.
        return 0xffffffffu;
    }
    // Drops the entries only. lastUser and meetings keep the values of the last answer.
    void clear() { entries.clear(); }

    QList<QPair<QString, uint32_t>> entries;
    TmUser lastUser;
    QList<MeetingInfo> meetings;

private:
    void add(const char *name, uint32_t value) { entries.append({QLatin1String(name), value}); }
};

// A client with StorageService, Client and AuthService on its kernel thread.
struct AuthClient
{
    // The service is configured, added and connected to before the kernel starts. Connecting after
    // start() could miss the one loginAuto answer that start() waits for.
    AuthClient()
    {
        auth = new AuthService;
        auth->setStartupAnswerTimeoutMs(kShortWatchdogMs);
        kernel.add<IAuthService>(auth);
        seen = std::make_unique<AuthSignals>(auth);
    }

    // Returns once the service has given its startup verdict, whether signed in or not, and false
    // if none came in 20 seconds. The loginAuto entry stays in the record, so tests comparing the
    // full list of names must clear it, skip it or expect it.
    bool start()
    {
        kernel.start();
        // qWaitFor runs the event loop while it waits; a plain sleep would never deliver the
        // queued signal.
        return QTest::qWaitFor([this] { return seen->count(QStringLiteral("loginAuto")) > 0; },
                               20000);
    }
    // Lets work queued on the kernel thread and its answers to us run out.
    void settle()
    {
        // The order matters: the kernel thread gets its turn first, then the signals it queued are
        // delivered here. A reply still on its way from the server is not waited for, so tests
        // expecting one use a QTRY check before this.
        kernel.call([] {});
        QCoreApplication::processEvents();
    }
    // Storage belongs to the kernel thread, so the token is fetched there and handed back, as the
    // login state is in isLogin().
    QString storedToken() { return kernel.get<QString>([this] { return kernel.storage()->token(); }); }
    QString authorizationHeader()
    {
        return kernel.client()->headers().value(QStringLiteral("Authorization"));
    }
    bool isLogin() { return kernel.get<bool>([this] { return auth->islogin(); }); }

    // Members are destroyed in reverse order: the recorder goes first, which cuts its connections
    // before the kernel is torn down.
    TestKernel kernel;
    AuthService *auth = nullptr;
    std::unique_ptr<AuthSignals> seen;
};

// The codes of the client's network-error notices, queued to the GUI thread
// as the application gets them.
class NetworkErrors : public QObject
{
public:
    // Only notices sent after construction are recorded. Tests create this once the client has
    // started, so notices from the startup do not count.
    explicit NetworkErrors(IClient *client)
    {
        connect(
            client, &IClient::sigNetWorkErr, this,
            [this](uint32_t code, const QString &) { codes.append(code); }, Qt::QueuedConnection);
    }
    QList<uint32_t> codes;
};

// Prepares what the next client finds at its start. A null token removes both keys; the test is
// for null, not empty, so an empty but non-null string would be written as a token.
void storeToken(const QString &token, qint64 validSecs)
{
    QSettings file(ClientSettings::filePath(), QSettings::IniFormat);
    if (token.isNull()) {
        file.remove(QStringLiteral("/auth/token"));
        file.remove(QStringLiteral("/auth/expr"));
    } else {
        file.setValue(QStringLiteral("/auth/token"), token);
        // The expiry is stored as a point in time, independent of the lifetime the server gave the
        // token. With validSecs of 3600 it lies an hour ahead, with -60 a minute in the past.
        file.setValue(QStringLiteral("/auth/expr"), QDateTime::currentDateTime().addSecs(validSecs));
    }
    file.sync();
}

// Used both to set up the logging and to scan it at the end, so the two cannot drift apart.
QString logFolder()
{
    return QDir::homePath() + QStringLiteral("/test-logs");
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and a slot ending in _data
// supplies the rows for the one it is named after. The server and its accounts live through the
// whole run, so tests that change an account use a mobile number of their own.
class tst_AuthService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startup_data();
    void startup();
    void laterAccessTokenRenewsWithoutSecondAnswer();
    void renewalTimerUsesStoredToken();

    void loginByPassword();
    void successWithoutTokenIsAFailure_data();
    void successWithoutTokenIsAFailure();
    void answerNotFromTheServer_data();
    void answerNotFromTheServer();
    void loginByCode();
    void codeRequestsNeedAMobile_data();
    void codeRequestsNeedAMobile();
    void registration();
    void passwordReset();
    void profile();
    void profileLostInTransport();
    void logout();
    void scheduledMeetings();

    void signInJoinAndTokenRefresh();

    // Runs last: every secret used above must be absent from the log files.
    void logsHoldNoSecrets();

private:
    DevServer &server() { return m_fixture.server(); }
    // The server's live state, by reference. Tests read codes and tokens from it and also change
    // it directly, for example to make the server forget a token behind the client's back.
    AuthState &accounts() { return server().state<AuthState>(); }
    // Tests take a reading first and compare the difference, so requests made by earlier tests do
    // not disturb the result.
    int requests(const char *path) { return server().http().requestCount(QLatin1String(path)); }
    // Any password, code or token a test sends should be added here, otherwise the log scan at the
    // end does not look for it.
    void useSecret(const QString &secret) { m_secrets << secret; }
    bool signIn(AuthClient &client);

    DevServerFixture m_fixture{DevServerFixture::Mode::Tls};
    QStringList m_secrets;
};

// Logging is set up before the fixture and the first client, and goes to the folder that is
// scanned at the end, so the scan covers the requests of the whole run.
void tst_AuthService::initTestCase()
{
    setApplicationIdentity();
    LogOptions options;
    options.folder = logFolder();
    options.console = false;
    setupLogging(options);
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    // Most sign-ins use this password, so it is registered once here and not in each test.
    useSecret(QLatin1String(kDevSeedPassword));
}

// The logging goes before the libraries' static objects, as at the program's
// end; logsHoldNoSecrets ends it already when it runs.
void tst_AuthService::cleanupTestCase()
{
    shutdownLogging();
}

// Runs before each test and each data row. Without the removal, a token stored by the previous
// client would sign the next one in at startup.
void tst_AuthService::init()
{
    storeToken(QString(), 0);
    server().http().clearFaults();
}

void tst_AuthService::cleanup()
{
    server().http().clearFaults();
}

// Starts the client and signs in the seeded account. It reports through its result because a
// failing QVERIFY in a helper would return from the helper only; callers wrap the call in QVERIFY
// instead. On success the record holds the startup entry as well as those of the login.
bool tst_AuthService::signIn(AuthClient &client)
{
    if (!client.start()) {
        return false;
    }
    client.kernel.call([&client] {
        client.auth->loginViaPassword(QLatin1String(kDevSeedMobile), QLatin1String(kDevSeedPassword));
    });
    return QTest::qWaitFor([&client] { return client.seen->count(QStringLiteral("loginRet")) > 0; },
                           20000)
           && client.seen->last(QStringLiteral("loginRet")) == 0;
}

void tst_AuthService::startup_data()
{
    QTest::addColumn<QString>("token"); // "valid", "bogus" or empty
    QTest::addColumn<qint64>("storedValidSecs");
    QTest::addColumn<QString>("fault"); // path failing with 500, or "silence:<path>"
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<bool>("tokenReplaced");

    QTest::newRow("no token") << QString() << qint64(0) << QString() << false << 0 << false;
    // Five days of remaining validity need no renewal, while one hour in the next row does, so the
    // two rows bracket the service's threshold.
    QTest::newRow("valid for days") << "valid" << qint64(5 * 24 * 3600) << QString() << true << 0
                                    << false;
    QTest::newRow("expiring, renewed") << "valid" << qint64(3600) << QString() << true << 1 << true;
    // Only the stored expiry has passed. The server issued the token a moment ago with its full
    // lifetime and still accepts it, so one renewal succeeds.
    QTest::newRow("expiry passed, renewed") << "valid" << qint64(-60) << QString() << true << 1
                                            << true;
    // The server does not know this token and refuses it. One request goes out, the start reports
    // false, and the stored text stays.
    QTest::newRow("renewal refused") << "bogus" << qint64(3600) << QString() << false << 1 << false;
    QTest::newRow("renewal fails on the network")
        << "valid" << qint64(3600) << "/api/auth/refresh" << false << 1 << false;
    QTest::newRow("renewal never answered")
        << "valid" << qint64(3600) << "silence:/api/auth/refresh" << false << 1 << false;
    // The start depends on an access token, and this fault stops it before that point. The service
    // must still report false, or start() would time out.
    QTest::newRow("access token request fails, no token")
        << QString() << qint64(0) << "/api/timestamp" << false << 0 << false;
    // Even a token with days left does not sign the user in while the access token cannot be had,
    // and no renewal is tried.
    QTest::newRow("access token request fails, valid token")
        << "valid" << qint64(5 * 24 * 3600) << "/api/accesstoken" << false << 0 << false;
}

// Puts the token and the fault in place, starts a client, and checks its verdict, the number of
// renewals and what is left in storage.
void tst_AuthService::startup()
{
    QFETCH(QString, token);
    QFETCH(qint64, storedValidSecs);
    QFETCH(QString, fault);
    QFETCH(bool, expected);
    QFETCH(int, refreshes);
    QFETCH(bool, tokenReplaced);

    QString stored;
    if (token == QLatin1String("valid")) {
        // Issued by the server itself, so it is genuine. Only the expiry written by storeToken()
        // below varies between the rows.
        stored = accounts().issueToken(QLatin1String(kDevSeedMobile), server().now(),
                                       kDevAuthTokenLifetimeSecs);
    } else if (token == QLatin1String("bogus")) {
        stored = QStringLiteral("not-a-token");
    }
    if (!stored.isEmpty()) {
        storeToken(stored, storedValidSecs);
    }
    if (fault.startsWith(QLatin1String("silence:"))) {
        HttpFault silence;
        silence.kind = HttpFaultKind::Silence;
        // The prefix "silence:" has eight characters, so "silence:/api/auth/refresh" becomes
        // "/api/auth/refresh". The request then gets no reply and the startup timeout has to end
        // the wait.
        server().http().setFault(fault.mid(8), silence);
    } else if (!fault.isEmpty()) {
        HttpFault status;
        status.kind = HttpFaultKind::Status;
        status.status = 500;
        server().http().setFault(fault, status);
    }
    // Read before the client exists, because the renewal already happens during start().
    const int refreshBefore = requests("/api/auth/refresh");

    AuthClient client;
    QVERIFY(client.start());
    // Gives a second loginAuto the chance to arrive; without it the check for exactly one could
    // pass too early.
    client.settle();
    QCOMPARE(client.seen->count(QStringLiteral("loginAuto")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("loginAuto")), uint32_t(expected ? 1 : 0));
    QCOMPARE(requests("/api/auth/refresh") - refreshBefore, refreshes);
    QCOMPARE(client.isLogin(), expected);

    const QString now = client.storedToken();
    if (tokenReplaced) {
        QVERIFY(now != stored);
        // A different token is not enough: the server must also accept it as belonging to an
        // account.
        QVERIFY(!accounts().accountOf(now, server().now()).isEmpty());
        const QDateTime expiry = client.kernel.get<QDateTime>(
            [&client] { return client.kernel.storage()->expiry(); });
        // The old expiry was at most an hour ahead, so a date more than six days away can only
        // have been written by the renewal.
        QVERIFY(expiry > QDateTime::currentDateTime().addDays(6));
    } else {
        // A failed or skipped renewal leaves the stored token for the next start.
        QCOMPARE(now, stored);
    }
    // Signed in means three things together: the header carries the stored token, the renewal
    // timer runs, and the logged-in event fired once, whether or not a renewal was needed.
    if (expected) {
        QCOMPARE(client.authorizationHeader(), QStringLiteral("Bearer ") + now);
        QVERIFY(client.kernel.get<bool>([&client] { return client.auth->isRenewalRunning(); }));
        QCOMPARE(client.kernel.recorder()->count(EventType::LoggedIn), 1);
    }
}

// Fetching a new access token later in the session must renew an expiring login quietly: new
// token, new header, but no second loginAuto answer.
void tst_AuthService::laterAccessTokenRenewsWithoutSecondAnswer()
{
    const QString stored = accounts().issueToken(QLatin1String(kDevSeedMobile), server().now(),
                                                 kDevAuthTokenLifetimeSecs);
    // An hour is short enough for the start to renew once, so the test continues with the token
    // from that renewal.
    storeToken(stored, 3600);
    AuthClient client;
    QVERIFY(client.start());
    QTRY_VERIFY(client.isLogin());
    const QString renewed = client.storedToken();
    QVERIFY(renewed != stored);

    // The token now expires within the hour; the client is reset (its
    // headers go) and fetches a new access token.
    client.kernel.call([&client, renewed] {
        client.kernel.storage()->setToken(renewed, 3600);
        // With the header gone, finding it again below proves that the later renewal set it and
        // that it is not left over from the start.
        client.kernel.client()->delHeader(QStringLiteral("Authorization"));
        client.kernel.client()->getWsToken();
    });
    // The first of the two events came from the start. The renewal follows the event with a
    // request of its own, so the next line has to wait as well.
    QTRY_COMPARE(client.kernel.recorder()->count(EventType::AccessTokenReady), 2);
    QTRY_VERIFY(client.storedToken() != renewed);
    QCOMPARE(client.authorizationHeader(), QStringLiteral("Bearer ") + client.storedToken());
    client.settle();
    QCOMPARE(client.seen->count(QStringLiteral("loginAuto")), 1);
}

// Checks that the periodic renewal takes its token from storage each time and not from a copy made
// at sign-in.
void tst_AuthService::renewalTimerUsesStoredToken()
{
    AuthClient client;
    // Set before signIn() starts the kernel, so the first timer already uses the short interval.
    client.auth->setRenewalIntervalMs(150);
    QVERIFY(signIn(client));
    const int before = requests("/api/auth/refresh");
    const QString first = client.storedToken();
    // Each renewal revokes the token it sent, so a second success proves the
    // timer read the token stored by the first.
    QTRY_VERIFY(requests("/api/auth/refresh") >= before + 2);
    // Retried because the timer keeps running: a request is counted before its answer is stored,
    // and in between the stored token may already be revoked.
    QTRY_VERIFY(!accounts().accountOf(client.storedToken(), server().now()).isEmpty());
    QVERIFY(client.storedToken() != first);
    QVERIFY(accounts().accountOf(first, server().now()).isEmpty());
    QCOMPARE(client.seen->count(QStringLiteral("loginAuto")), 1);
}

// A refused login must leave no trace, and a following good one must sign in completely.
void tst_AuthService::loginByPassword()
{
    AuthClient client;
    QVERIFY(client.start());
    const QString wrong = QStringLiteral("Wrong-Pass-0815");
    // A mistyped password is often close to the real one, so it must stay out of the logs too.
    useSecret(wrong);
    client.kernel.call([&] { client.auth->loginViaPassword(QLatin1String(kDevSeedMobile), wrong); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("loginRet")), uint32_t(kDevErrBadCredentials));
    QCOMPARE(client.seen->count(QStringLiteral("login")), 0);
    QVERIFY(!client.isLogin());
    QVERIFY(client.storedToken().isEmpty());

    // Removes the startup entry and the refused attempt, so the list compared below holds exactly
    // what the good login produces.
    client.seen->clear();
    client.kernel.call([&] {
        client.auth->loginViaPassword(QLatin1String(kDevSeedMobile), QLatin1String(kDevSeedPassword));
    });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 1);
    // The login signal comes before the answer, so whoever acts on loginRet finds the service
    // already signed in.
    QCOMPARE(client.seen->names(), (QStringList{QStringLiteral("login"), QStringLiteral("loginRet")}));
    QCOMPARE(client.seen->last(QStringLiteral("loginRet")), 0u);
    QVERIFY(client.isLogin());
    const QString token = client.storedToken();
    QCOMPARE(accounts().accountOf(token, server().now()), QLatin1String(kDevSeedMobile));
    QCOMPARE(client.authorizationHeader(), QStringLiteral("Bearer ") + token);
    // The count covers both attempts, so it also shows that the refused one fired no event.
    QCOMPARE(client.kernel.recorder()->count(EventType::LoggedIn), 1);
}

void tst_AuthService::successWithoutTokenIsAFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::newRow("login, no token") << "/api/auth/login"
                                     << "loginRet";
    QTest::newRow("registration, no token") << "/api/auth/regist"
                                            << "registeRet";
}

// An answer with error code 0 but no token must be reported as a failure and must not leave the
// client half signed in.
void tst_AuthService::successWithoutTokenIsAFailure()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    // A server of its own, so the changed answer stays with this case.
    DevServerFixture own;
    QVERIFY2(own.start(), qPrintable(own.errorString()));
    // The answer looks like a success in every field it has; only the token is absent.
    own.server().http().route("POST", path, [](const HttpRequest &) {
        return HttpResponse::json(json{{"errcode", 0}, {"expires_in", 3600}});
    });
    AuthClient client;
    // Done before start(), so that even the first access token request goes to this server and not
    // to the shared one.
    client.kernel.client()->setSettings(own.clientSettings());
    QVERIFY(client.start());
    client.kernel.call([&] {
        // "/api/auth/login" ends this way and "/api/auth/regist" does not, so the row's path picks
        // the call that reaches the changed route.
        if (path.endsWith(QLatin1String("login"))) {
            client.auth->loginViaPassword(QLatin1String(kDevSeedMobile),
                                          QLatin1String(kDevSeedPassword));
        } else {
            // Name, mobile and code need not be valid for the server, because the changed route
            // answers without looking at the request.
            client.auth->registe(QStringLiteral("Ann"), QStringLiteral("13912340000"), QString(),
                                 QString(), QStringLiteral("123456"), QStringLiteral("x"));
        }
    });
    QTRY_COMPARE(client.seen->count(answer), 1);
    QCOMPARE(client.seen->last(answer), AuthService::kErrTokenEmpty);
    QCOMPARE(client.seen->count(QStringLiteral("login")), 0);
    QVERIFY(!client.isLogin());
    QVERIFY(client.storedToken().isEmpty());
    // No empty bearer goes out with later requests.
    QVERIFY(client.authorizationHeader().isEmpty());
    // Lets a late event arrive before the check that there was none.
    client.settle();
    QCOMPARE(client.kernel.recorder()->count(EventType::LoggedIn), 0);
}

void tst_AuthService::answerNotFromTheServer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::newRow("login") << "/api/auth/login"
                           << "loginRet";
    QTest::newRow("login code") << "/api/auth/loginCode"
                                << "loginCodeRet";
    QTest::newRow("registration") << "/api/auth/regist"
                                  << "registeRet";
    QTest::newRow("registration code") << "/api/auth/registCode"
                                       << "registeCodeRet";
}

// A captive portal's page in place of the server's answer: the request's one
// result is the network error, which the sign-in pages act on.
void tst_AuthService::answerNotFromTheServer()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    DevServerFixture own;
    QVERIFY2(own.start(), qPrintable(own.errorString()));
    // The page comes with status 200, so the status alone looks like success. The client has to
    // notice from the content that this is not the server's answer.
    own.server().http().route("POST", path, [](const HttpRequest &) {
        return HttpResponse::text("<html><body>Please sign in to the Wi-Fi</body></html>", 200,
                                  "text/html");
    });
    AuthClient client;
    client.kernel.client()->setSettings(own.clientSettings());
    QVERIFY(client.start());
    NetworkErrors networkErrors(client.kernel.client());
    const QString mobile = QLatin1String(kDevSeedMobile);
    client.kernel.call([&] {
        // The leading slash ties the test to the whole last path segment. "/api/auth/registCode"
        // matches none of the three and takes the last branch.
        if (path.endsWith(QLatin1String("/login"))) {
            client.auth->loginViaPassword(mobile, QLatin1String(kDevSeedPassword));
        } else if (path.endsWith(QLatin1String("/loginCode"))) {
            client.auth->loginCode(mobile);
        } else if (path.endsWith(QLatin1String("/regist"))) {
            client.auth->registe(QStringLiteral("Ann"), QStringLiteral("13912340000"), QString(),
                                 QString(), QStringLiteral("123456"), QStringLiteral("abc_123"));
        } else {
            client.auth->registeCode(QStringLiteral("13912340000"));
        }
    });
    QTRY_COMPARE(networkErrors.codes.size(), 1);
    // HTTP error statuses start at 400. The page came with 200, so the notice must not look like a
    // refusal by the server.
    QVERIFY(networkErrors.codes.first() < 400);
    // A wrongly sent answer signal could still be queued when the notice arrives. This delivers
    // it, so the zero count below means something.
    client.settle();
    QCOMPARE(client.seen->count(answer), 0);
    QVERIFY(!client.isLogin());
}

// Requests a code, tries a wrong one and then the right one, all with the same client.
void tst_AuthService::loginByCode()
{
    AuthClient client;
    QVERIFY(client.start());
    const QString mobile = QLatin1String(kDevSeedMobile);
    client.kernel.call([&] { client.auth->loginCode(mobile); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginCodeRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("loginCodeRet")), 0u);
    // The code is read straight from the server's state, where it is kept per purpose and mobile.
    // Registration and password reset use the same call with their own purpose.
    const QString code = accounts().pendingCode(QStringLiteral("login"), mobile);
    QCOMPARE(code.size(), 6);
    useSecret(code);

    // A wrong code first: refused, and the right one stays usable.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111")
                                                          : QStringLiteral("000000");
    // The wrong code is 000000 unless that happens to be the real one, in which case it is 111111,
    // so the two always differ.
    client.kernel.call([&] { client.auth->loginViaCode(mobile, wrong); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("loginRet")), uint32_t(kDevErrBadCode));

    client.kernel.call([&] { client.auth->loginViaCode(mobile, code); });
    // The record was not cleared, so the second answer brings the count to 2.
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 2);
    QCOMPARE(client.seen->last(QStringLiteral("loginRet")), 0u);
    QVERIFY(client.isLogin());
    QVERIFY(!accounts().accountOf(client.storedToken(), server().now()).isEmpty());
}

void tst_AuthService::codeRequestsNeedAMobile_data()
{
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("sent");
    // Each refused row breaks one rule: too short here, then a second digit of 0 at the right
    // length, too long, and a letter among the digits.
    QTest::newRow("ten digits") << "1380000000" << false;
    QTest::newRow("second digit 0") << "10000000000" << false;
    QTest::newRow("twelve digits") << "138000000001" << false;
    QTest::newRow("letters") << "13800000a00" << false;
    QTest::newRow("eleven digits from 13") << "13812345678" << true;
}

// All three code requests must check the number before sending. A bad one causes neither a request
// nor an answer signal.
void tst_AuthService::codeRequestsNeedAMobile()
{
    QFETCH(QString, mobile);
    QFETCH(bool, sent);
    AuthClient client;
    QVERIFY(client.start());
    const int login = requests("/api/auth/loginCode");
    const int regist = requests("/api/auth/registCode");
    const int reset = requests("/api/auth/resetCode");
    client.kernel.call([&] {
        client.auth->loginCode(mobile);
        client.auth->registeCode(mobile);
        client.auth->resetPasswordCode(mobile);
    });
    // Waiting is possible only when answers are due. For refused numbers there is nothing to wait
    // for, so settle() alone has to bring out anything unexpected.
    if (sent) {
        QTRY_COMPARE(client.seen->count(QStringLiteral("resetCodeRet")), 1);
        QTRY_COMPARE(client.seen->count(QStringLiteral("loginCodeRet")), 1);
        QTRY_COMPARE(client.seen->count(QStringLiteral("registeCodeRet")), 1);
    }
    client.settle();
    QCOMPARE(requests("/api/auth/loginCode") - login, sent ? 1 : 0);
    QCOMPARE(requests("/api/auth/registCode") - regist, sent ? 1 : 0);
    QCOMPARE(requests("/api/auth/resetCode") - reset, sent ? 1 : 0);
    if (!sent) {
        // The startup entry is the only one, so a refused number is dropped silently and the
        // caller gets no error code for it.
        QCOMPARE(client.seen->names(), QStringList{QStringLiteral("loginAuto")});
    }
}

// Registration signs the new user in straight away, stores the given details on the server and
// uses up its code.
void tst_AuthService::registration()
{
    AuthClient client;
    QVERIFY(client.start());
    const QString mobile = QStringLiteral("13912345678");
    const QString password = QStringLiteral("Fresh-Pass-2468");
    useSecret(password);
    client.kernel.call([&] { client.auth->registeCode(mobile); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("registeCodeRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("registeCodeRet")), 0u);
    const QString code = accounts().pendingCode(QStringLiteral("regist"), mobile);
    QVERIFY(!code.isEmpty());
    useSecret(code);

    const int loggedInEvents = client.kernel.recorder()->count(EventType::LoggedIn);
    client.kernel.call([&] {
        client.auth->registe(QStringLiteral("Ann Example"), mobile, QStringLiteral("Clinic"),
                             QStringLiteral("Radiology"), code, password);
    });
    QTRY_COMPARE(client.seen->count(QStringLiteral("registeRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("registeRet")), 0u);
    // The skipped first entry is loginAuto from the start. As with a password login, the login
    // signal precedes the answer.
    QCOMPARE(client.seen->names().mid(1),
             (QStringList{QStringLiteral("registeCodeRet"), QStringLiteral("login"),
                          QStringLiteral("registeRet")}));
    QVERIFY(client.isLogin());
    client.settle();
    // Registration fires no logged-in event.
    QCOMPARE(client.kernel.recorder()->count(EventType::LoggedIn), loggedInEvents);

    const DevAccount account = accounts().accounts.value(mobile);
    QCOMPARE(account.realname, QStringLiteral("Ann Example"));
    QCOMPARE(account.hospitalname, QStringLiteral("Clinic"));
    QCOMPARE(account.officename, QStringLiteral("Radiology"));
    QVERIFY(accounts().checkPassword(mobile, password));

    // The code is used up.
    client.kernel.call([&] {
        client.auth->registe(QStringLiteral("Ann"), mobile, QString(), QString(), code, password);
    });
    QTRY_COMPARE(client.seen->count(QStringLiteral("registeRet")), 2);
    // Two reasons for refusal apply here, the used code and the mobile that now has an account, so
    // no particular error code is expected.
    QVERIFY(client.seen->last(QStringLiteral("registeRet")) != 0);
}

// Walks through a reset on an account of its own, so the seeded password that other tests rely on
// stays as it is.
void tst_AuthService::passwordReset()
{
    const QString mobile = QStringLiteral("13700000001");
    const QString oldPassword = QStringLiteral("Old-Pass-1357");
    const QString newPassword = QStringLiteral("New-Pass-9753");
    useSecret(oldPassword);
    useSecret(newPassword);
    accounts().addAccount(mobile, oldPassword, QStringLiteral("Reset Me"));

    AuthClient client;
    QVERIFY(client.start());
    client.kernel.call([&] { client.auth->resetPasswordCode(mobile); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("resetCodeRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("resetCodeRet")), 0u);
    const QString code = accounts().pendingCode(QStringLiteral("reset"), mobile);
    useSecret(code);

    client.kernel.call([&] {
        // The two passwords differ, which the server refuses. The same code is used again below,
        // so a mismatch must not use it up.
        client.auth->resetPassword(mobile, code, newPassword, QStringLiteral("Other-Pass-1111"));
    });
    QTRY_COMPARE(client.seen->count(QStringLiteral("resetRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("resetRet")), uint32_t(kDevErrPasswordMismatch));
    useSecret(QStringLiteral("Other-Pass-1111"));

    client.kernel.call([&] { client.auth->resetPassword(mobile, code, newPassword, newPassword); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("resetRet")), 2);
    QCOMPARE(client.seen->last(QStringLiteral("resetRet")), 0u);
    // Unlike registration, a reset does not sign the user in; the new password has to be entered.
    QVERIFY(!client.isLogin());

    // Both directions are tried: the old password must stop working and the new one must start to.
    client.kernel.call([&] { client.auth->loginViaPassword(mobile, oldPassword); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("loginRet")), uint32_t(kDevErrBadCredentials));
    client.kernel.call([&] { client.auth->loginViaPassword(mobile, newPassword); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 2);
    QCOMPARE(client.seen->last(QStringLiteral("loginRet")), 0u);
}

// The service keeps the profile after the first read and updates it when a write succeeds. The
// test follows that copy through a read, four writes and a refused write.
void tst_AuthService::profile()
{
    const QString mobile = QStringLiteral("13600000002");
    const QString password = QStringLiteral("Profile-Pass-2222");
    useSecret(password);
    accounts().addAccount(mobile, password, QStringLiteral("Pat"));

    AuthClient client;
    QVERIFY(client.start());
    client.kernel.call([&] { client.auth->loginViaPassword(mobile, password); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("loginRet")), 1);

    const int reads = requests("/api/auth/me");
    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("userRet")), 0u);
    QCOMPARE(client.seen->lastUser.mobile, mobile);
    QCOMPARE(client.seen->lastUser.realname, QStringLiteral("Pat"));
    // Nothing is kept yet after the login, so this first call has to ask the server once.
    QCOMPARE(requests("/api/auth/me"), reads + 1);

    client.kernel.call([&] {
        client.auth->setRealname(QStringLiteral("Pat Doe"));
        client.auth->setWorkCompany(QStringLiteral("North Hospital"));
        client.auth->setDepartment(QStringLiteral("Cardiology"));
        client.auth->setEamil(QStringLiteral("pat@example.org"));
    });
    // The four writes are separate requests, so each answer is waited for by itself and no order
    // among them is assumed.
    QTRY_COMPARE(client.seen->count(QStringLiteral("setEamilRet")), 1);
    QTRY_COMPARE(client.seen->count(QStringLiteral("setRealnameRet")), 1);
    QTRY_COMPARE(client.seen->count(QStringLiteral("setWorkCompanyRet")), 1);
    QTRY_COMPARE(client.seen->count(QStringLiteral("setDepartmentRet")), 1);
    for (const char *name : {"setRealnameRet", "setWorkCompanyRet", "setDepartmentRet", "setEamilRet"}) {
        QCOMPARE(client.seen->last(QLatin1String(name)), 0u);
    }
    // Looks at the server's record, so the writes are shown to have arrived and not just to have
    // changed the client's copy.
    const DevAccount account = accounts().accounts.value(mobile);
    QCOMPARE(account.realname, QStringLiteral("Pat Doe"));
    QCOMPARE(account.hospitalname, QStringLiteral("North Hospital"));
    QCOMPARE(account.officename, QStringLiteral("Cardiology"));
    QCOMPARE(account.email, QStringLiteral("pat@example.org"));

    // The kept profile answers at once, with what the setters wrote.
    const int before = requests("/api/auth/me");
    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 2);
    QCOMPARE(requests("/api/auth/me"), before);
    TmUser expected;
    expected.realname = QStringLiteral("Pat Doe");
    expected.mobile = mobile;
    expected.hospitalname = QStringLiteral("North Hospital");
    expected.officename = QStringLiteral("Cardiology");
    expected.email = QStringLiteral("pat@example.org");
    // Comparing the whole profile also shows that the mobile, which no setter touched, survived
    // the writes.
    QCOMPARE(client.seen->lastUser, expected);

    // A refused write leaves the kept field.
    accounts().tokens.clear();
    // The client still believes it is signed in and sends its token, but the server has forgotten
    // it and refuses the write.
    client.kernel.call([&] { client.auth->setDepartment(QStringLiteral("Elsewhere")); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("setDepartmentRet")), 2);
    QCOMPARE(client.seen->last(QStringLiteral("setDepartmentRet")), uint32_t(kDevErrNotSignedIn));
    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 3);
    // The answer still says Cardiology and not Elsewhere, so the kept copy changes on the server's
    // consent and not when the call is made.
    QCOMPARE(client.seen->lastUser.officename, QStringLiteral("Cardiology"));
}

// A profile request lost in transport is answered all the same (a join may
// wait for it), with the failure's code and the kept profile as it was; the
// client's notice of the failure still reaches the application.
void tst_AuthService::profileLostInTransport()
{
    AuthClient client;
    QVERIFY(signIn(client));
    NetworkErrors networkErrors(client.kernel.client());
    HttpFault cut;
    cut.kind = HttpFaultKind::CloseMidBody;
    // The fault is used up by the first request, so the second one below gets through without
    // clearing anything.
    cut.count = 1;
    server().http().setFault(QStringLiteral("/api/auth/me"), cut);

    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 1);
    // A network error, which the waiting window shows; no second notice (a
    // notice would have come before the answer).
    QCOMPARE(client.seen->last(QStringLiteral("userRet")), 701u);
    // This client had not read a profile before, so the kept one is still empty and must arrive
    // that way, without remains of the broken reply.
    QCOMPARE(client.seen->lastUser, TmUser());
    QCOMPARE(networkErrors.codes, QList<uint32_t>{});

    // Nothing was kept: the next request asks the server again.
    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 2);
    QCOMPARE(client.seen->last(QStringLiteral("userRet")), 0u);
    QCOMPARE(client.seen->lastUser.mobile, QLatin1String(kDevSeedMobile));
}

// Signing out while signed out does nothing; signing out while signed in clears the local state
// whatever the server says.
void tst_AuthService::logout()
{
    AuthClient client;
    QVERIFY(client.start());
    const int logouts = requests("/api/auth/logout");
    // Not signed in: nothing is sent, nothing answers.
    client.kernel.call([&] { client.auth->logout(); });
    client.settle();
    QCOMPARE(requests("/api/auth/logout"), logouts);
    QCOMPARE(client.seen->count(QStringLiteral("logout")), 0);

    client.kernel.call([&] {
        client.auth->loginViaPassword(QLatin1String(kDevSeedMobile), QLatin1String(kDevSeedPassword));
    });
    QTRY_VERIFY(client.isLogin());
    // Loads the profile, so that the end of the test can show the sign-out emptied it.
    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 1);
    const QString token = client.storedToken();

    // The server refuses (token already gone); the client signs out all the same.
    accounts().tokens.remove(token);
    // From here the counts start at zero, which is why a single logoutRet and, further down, a
    // single userRet are expected.
    client.seen->clear();
    client.kernel.call([&] { client.auth->logout(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("logoutRet")), 1);
    // The sign-out is announced before the answer, and the answer still passes on the server's
    // refusal.
    QCOMPARE(client.seen->names(), (QStringList{QStringLiteral("logout"), QStringLiteral("logoutRet")}));
    QCOMPARE(client.seen->last(QStringLiteral("logoutRet")), uint32_t(kDevErrNotSignedIn));
    QVERIFY(!client.isLogin());
    QVERIFY(client.storedToken().isEmpty());
    QVERIFY(!client.kernel.client()->headers().contains(QStringLiteral("Authorization")));
    // A timer left running would go on trying to renew a token that is no longer there.
    QVERIFY(!client.kernel.get<bool>([&] { return client.auth->isRenewalRunning(); }));
    QCOMPARE(client.kernel.recorder()->count(EventType::LoggedOut), 1);

    // The kept mobile was emptied: the next profile call asks the server.
    const int reads = requests("/api/auth/me");
    client.kernel.call([&] { client.auth->user(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("userRet")), 1);
    // An answer alone could have come from the kept profile; the extra request shows that it did
    // not.
    QCOMPARE(requests("/api/auth/me"), reads + 1);
}

// A signed-in user joins, and the server forgets its access tokens: the
// client fetches a new one and rejoins. The signs of every token request are
// secrets for the log scan below.
void tst_AuthService::signInJoinAndTokenRefresh()
{
    // Start of the time span for which request signs are worked out at the end of the test.
    const qint64 from = server().now();
    AuthClient client;
    auto *room = new RoomService;
    room->setReconnectTimings(50, 20000);
    // The room service has to be added before signIn(), which starts the kernel.
    client.kernel.add<IRoomService>(room);
    QList<uint32_t> joins;
    // Declared after the client and the list, so it is destroyed before them and its connection
    // ends while the list still exists.
    QObject context;
    connect(
        room, &IRoomService::sigJoinRet, &context, [&joins](uint32_t errcode) { joins << errcode; },
        Qt::QueuedConnection);
    QVERIFY(signIn(client));
    client.kernel.call(
        [room] { room->join(QLatin1String(kDevSeedRoomNum), QStringLiteral("Ann"), QString()); });
    QTRY_COMPARE(joins, QList<uint32_t>{0});
    const QString first
        = client.kernel.get<QString>([&] { return client.kernel.client()->accessToken(); });

    // Revoking comes before dropping. In the other order the client might reconnect with its old
    // token before the server forgot it, and no new one would be fetched.
    server().revokeTokens();
    server().dropAll();
    // The second 0 is the rejoin, which happens without any further call from the test. It takes a
    // dropped connection, a token request and a join, so it gets more than the default wait.
    QTRY_COMPARE_WITH_TIMEOUT(joins, (QList<uint32_t>{0, 0}), 10000);
    const QString second
        = client.kernel.get<QString>([&] { return client.kernel.client()->accessToken(); });
    QVERIFY(!second.isEmpty() && second != first);
    QVERIFY(client.isLogin());

    const qint64 to = server().now();
    // A sign depends on the second it was made in, and the exact second of each request is
    // unknown. All seconds of the span are covered, with one more at each end: from 100 to 103
    // gives the signs for 99 to 104.
    for (qint64 time = from - 1; time <= to + 1; ++time) {
        useSecret(DevServer::makeSign(server().appKey(), server().appSecret(), time));
    }
    useSecret(first);
    useSecret(second);
}

void tst_AuthService::logsHoldNoSecrets()
{
    // Logging ends before the files are read, so the scan sees complete files that no longer
    // change.
    shutdownLogging();
    QDirIterator it(logFolder(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    QString all;
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        all += QString::fromUtf8(file.readAll());
        ++files;
    }
    // Without this and the three checks after it, an empty log would pass the search for secrets.
    QVERIFY(files > 0);
    // The requests were logged, only without their secrets.
    QVERIFY(all.contains(QStringLiteral("api/auth/login")));
    QVERIFY(all.contains(QStringLiteral("api/auth/loginViaCode")));
    QVERIFY(all.contains(QStringLiteral("api/accesstoken?")));
    // The sign parameter may appear only masked: "?sign=***" passes, while "&sign=ab12" fails the
    // test.
    QVERIFY(!all.contains(QRegularExpression(QStringLiteral("[?&]sign=(?!\\*\\*\\*)"))));
    // Shows that the earlier tests really registered their secrets. Run on its own, this test has
    // too few and fails here.
    QVERIFY(m_secrets.size() >= 8);
    for (const QString &secret : qAsConst(m_secrets)) {
        // The secret must stand alone, with no letter or digit on either side. The code 123456 is
        // thus not found inside 9123456, where a longer number merely contains it. Escaping keeps
        // special characters in a secret from acting as a pattern.
        const QRegularExpression alone(QStringLiteral("(?<![0-9A-Za-z])%1(?![0-9A-Za-z])")
                                           .arg(QRegularExpression::escape(secret)));
        // The message does not quote the secret, so a failure does not spread it into the test
        // output.
        QVERIFY2(!alone.match(all).hasMatch(), qPrintable(QStringLiteral("a secret reached the log")));
    }
}

// Where a test is defined does not matter for its order: scheduledMeetings, below, still runs at
// the place the class declares it.
QTEST_MAIN(tst_AuthService)
void tst_AuthService::scheduledMeetings()
{
    AuthClient client;
    QVERIFY(signIn(client));
    // Reads the recorded list anew at each call, so the same helper serves the answers before and
    // after the arranging.
    auto themes = [&client] {
        QStringList out;
        for (const MeetingInfo &meeting : client.seen->meetings) {
            out << meeting.theme;
        }
        return out;
    };

    // The seeded account starts with a long-running meeting and dated ones.
    client.kernel.call([&] { client.auth->meetings(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("meetingsRet")), 1);
    QCOMPARE(client.seen->last(QStringLiteral("meetingsRet")), 0u);
    // The seeded number is measured and not fixed, so the later check holds however many meetings
    // the account starts with.
    const int seeded = client.seen->meetings.size();
    QVERIFY(seeded >= 2);
    QVERIFY(themes().contains(QStringLiteral("Weekly team sync")));

    // A meeting that ends before it starts, or has an unreadable time, is refused.
    const QString day = QDate::currentDate().addDays(2).toString(QStringLiteral("yyyy/MM/dd"));
    MeetingInfo backwards;
    backwards.theme = QStringLiteral("Backwards");
    backwards.startTime = day + QStringLiteral(" 11:00");
    backwards.endTime = day + QStringLiteral(" 10:00");
    // The end time stays empty; the start time alone is enough to have the meeting refused.
    MeetingInfo unreadable;
    unreadable.theme = QStringLiteral("Unreadable");
    unreadable.startTime = QStringLiteral("tomorrow at ten");
    MeetingInfo planned;
    planned.theme = QStringLiteral("Planned review");
    planned.startTime = day + QStringLiteral(" 10:00");
    planned.endTime = day + QStringLiteral(" 11:00");
    int answers = 0;
    for (const auto &[meeting, expected] :
         {std::make_pair(backwards, uint32_t(kDevErrParams)),
          std::make_pair(unreadable, uint32_t(kDevErrParams)), std::make_pair(planned, 0u)}) {
        // The meeting is copied under a new name because a structured binding cannot be captured
        // directly before C++20.
        client.kernel.call([&client, m = meeting] { client.auth->arrangeMeeting(m); });
        ++answers;
        // Waits for this meeting's answer before sending the next, so last() is certain to belong
        // to the current one.
        QTRY_COMPARE(client.seen->count(QStringLiteral("arrangeMeetingRet")), answers);
        QCOMPARE(client.seen->last(QStringLiteral("arrangeMeetingRet")), expected);
    }

    // Only the sound one is kept, with its times.
    client.kernel.call([&] { client.auth->meetings(); });
    QTRY_COMPARE(client.seen->count(QStringLiteral("meetingsRet")), 2);
    // Exactly one more than before: neither refused meeting was stored.
    QCOMPARE(client.seen->meetings.size(), seeded + 1);
    QVERIFY(themes().contains(QStringLiteral("Planned review")));
    QVERIFY(!themes().contains(QStringLiteral("Backwards")));
    QVERIFY(!themes().contains(QStringLiteral("Unreadable")));
    // The theme was found above, so this loop does meet the planned entry and cannot pass by
    // comparing nothing.
    for (const MeetingInfo &meeting : client.seen->meetings) {
        if (meeting.theme == planned.theme) {
            QCOMPARE(meeting.startTime, planned.startTime);
            QCOMPARE(meeting.endTime, planned.endTime);
        }
    }
}

#include "tst_authservice.moc"
