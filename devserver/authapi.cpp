/*
 * Serves the account endpoints under /api/auth from one AuthState per server. Every endpoint is
 * registered through route(), which checks the access token, runs the handler and then saves the
 * store, so a handler changes memory only. Two tokens travel with a request: the account token in
 * "Authorization" proves the sign-in, while the access token is merely mapped to the account that
 * used it. Codes are made by sendCode() and consumed by takeCode() under the same purpose text,
 * and each handler that signs an account in ends in tokenReply(). Saving starts once
 * devOpenAuthStore() has set the path.
 */
#include "devserver/authapi.h"

#include "base/jsonutil.h"
#include "devserver/devserver.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {
// The store file records neither the iteration count nor the length, so changing one of these two
// constants makes checkPassword() fail for every account already saved.
constexpr int kPbkdf2Iterations = 2000;
constexpr int kPbkdf2Length = 32;
constexpr QFileDevice::Permissions kStorePermissions = QFileDevice::ReadOwner
                                                       | QFileDevice::WriteOwner;

// The text is twice as long as `bytes`: 24 give a token of 48 characters, 16 a salt of 32.
QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) {
        // The bound is exclusive, so the values are 0 to 255 and each fits one byte.
        data[i] = char(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(data.toHex());
}

// The pattern wants a 1, a digit from 1 to 9 and nine more digits: 13800000000 passes, 10800000000
// does not. Sending a code and registering check it; the other handlers just look the mobile up
// among the accounts.
bool isMobile(const QString &mobile)
{
    static const QRegularExpression pattern(QStringLiteral("^1[1-9][0-9]{9}$"));
    return pattern.match(mobile).hasMatch();
}

// The purpose is part of the key, so a code sent for "login" cannot be used for "reset", and one
// mobile can have a code pending for each.
QString codeKey(const QString &purpose, const QString &mobile)
{
    return purpose + QLatin1Char(':') + mobile;
}

// Takes the fields by value and adds "errcode" to that copy. The argument has to be a JSON object,
// because a text key cannot be set on an array.
HttpResponse ok(json fields = json::object())
{
    fields["errcode"] = 0;
    return HttpResponse::json(fields);
}

// The prefix must match exactly, with its capital and its one space: "Bearer abc" gives "abc".
// Anything else gives an empty text, which accountOf() answers as not signed in.
QString bearerToken(const HttpRequest &request)
{
    const QByteArray value = request.header("authorization");
    if (!value.startsWith("Bearer ")) {
        return QString();
    }
    return QString::fromUtf8(value.mid(7)).trimmed();
}

// Seeds the built-in account on the first call, whichever function makes it. The flag stays set
// afterwards, so when a loaded store replaces the accounts, devOpenAuthStore() has to add the
// seeded one again itself.
AuthState &authState(DevServer &server)
{
    AuthState &state = server.state<AuthState>();
    if (!state.seeded) {
        state.seeded = true;
        state.addAccount(QLatin1String(kDevSeedMobile), QLatin1String(kDevSeedPassword),
                         QLatin1String(kDevSeedName));
    }
    return state;
}

// Sends a new code; the development server has no SMS gateway, so the code
// goes to the console (not through the message handler, whose log files
// belong to the client in tests) and stays readable through AuthState.
HttpResponse sendCode(DevServer &server, const HttpRequest &request, const QString &purpose,
                      bool accountMustExist, bool accountMustNotExist)
{
    AuthState &state = authState(server);
    const QString mobile = JsonRead::text(DevServer::jsonBody(request), "mobile");
    if (!isMobile(mobile)) {
        return DevServer::errorReply(kDevErrBadMobile, QStringLiteral("invalid mobile"));
    }
    // Login and reset need an existing account, registration a mobile that has none. These checks
    // come before a code is made, so a refused request leaves a code sent earlier as it was.
    if (accountMustExist && !state.accounts.contains(mobile)) {
        return DevServer::errorReply(kDevErrNoAccount, QStringLiteral("no such account"));
    }
    if (accountMustNotExist && state.accounts.contains(mobile)) {
        return DevServer::errorReply(kDevErrMobileTaken, QStringLiteral("mobile already registered"));
    }
    DevSmsCode code;
    // The number is 0 to 999999 and is padded to six digits, so 42 becomes "000042". Codes are
    // stored and compared as text, which makes the leading zeros count.
    code.code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                         QLatin1Char('0'));
    code.expiresAt = server.now() + kDevSmsCodeLifetimeSecs;
    // Replaces a pending code of the same purpose and mobile: only the newest one works.
    state.codes.insert(codeKey(purpose, mobile), code);
    std::fprintf(stderr, "devserver: SMS %s code for %s: %s\n", qPrintable(purpose),
                 qPrintable(mobile), qPrintable(code.code));
    return ok();
}

// Checks and uses up a code.
bool takeCode(DevServer &server, const QString &purpose, const QString &mobile, const QString &code)
{
    AuthState &state = authState(server);
    const QString key = codeKey(purpose, mobile);
    const auto it = state.codes.constFind(key);
    // The code still holds in the second it expires: sent at 1000 with a lifetime of 300, it is
    // taken at 1300 and refused at 1301. Account tokens differ, they end at `expiresAt` itself.
    if (it == state.codes.constEnd() || code.isEmpty() || it->code != code
        || it->expiresAt < server.now()) {
        return false;
    }
    state.codes.remove(key);
    return true;
}

QString accessTokenOf(const HttpRequest &request)
{
    return QString::fromUtf8(request.header("access-token"));
}

// The link that carries this access token now speaks for the account.
void bindAccessToken(DevServer &server, const HttpRequest &request, const QString &mobile)
{
    const QString accessToken = accessTokenOf(request);
    // The insert replaces an earlier entry, so a link speaks for one account at a time, the
    // latest. One account may be bound to several access tokens.
    if (!accessToken.isEmpty() && !mobile.isEmpty()) {
        authState(server).accessTokenAccounts.insert(accessToken, mobile);
    }
}

// The common end of password login, code login, registration and refresh. It adds a token and
// leaves the account's other tokens alone, so several clients can stay signed in; refresh removes
// the old token itself before coming here. "expires_in" is a duration in seconds, not a point in
// time.
HttpResponse tokenReply(DevServer &server, const HttpRequest &request, const QString &mobile)
{
    AuthState &state = authState(server);
    bindAccessToken(server, request, mobile);
    const QString token = state.issueToken(mobile, server.now(), state.tokenLifetimeSecs);
    return ok(json{{"auth_token", token.toStdString()}, {"expires_in", state.tokenLifetimeSecs}});
}

// Built separately from the account entries in toJson(), because those also hold the salt and the
// password hash, which must not go to a client.
json profileOf(const DevAccount &account)
{
    return json{{"realname", account.realname.toStdString()},
                {"mobile", account.mobile.toStdString()},
                {"hospitalname", account.hospitalname.toStdString()},
                {"officename", account.officename.toStdString()},
                {"email", account.email.toStdString()}};
}

bool writeStore(const QString &path, const json &store, QString *error)
{
    // QSaveFile writes to a temporary file and puts it in place of `path` only in commit(). A
    // failure in any earlier step therefore leaves the previous store as it was.
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(store.dump(2));
    // Password hashes and sign-ins: for the owner only.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kStorePermissions)
        || file.write(text) != text.size() || !file.commit()) {
        if (error) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

void saveStore(AuthState &state, qint64 now)
{
    if (state.storePath.isEmpty()) {
        return;
    }
    // Sign-ins past their expiry are of no use to anybody; the file stays small.
    for (auto *map : {&state.tokens, &state.savedTokens}) {
        // Uses the same limit as accountOf(), so no sign-in is dropped that would still be
        // accepted. erase() already returns the next entry, hence the step forward only when the
        // entry stays.
        for (auto it = map->begin(); it != map->end();) {
            it = it->expiresAt <= now ? map->erase(it) : std::next(it);
        }
    }
    QString error;
    // A failed write is only logged. The request keeps its answer, and the next account request
    // writes the whole state again.
    if (!writeStore(state.storePath, state.toJson(), &error)) {
        qWarning().noquote() << "devserver:" << error;
    }
}

using AuthHandler = std::function<HttpResponse(DevServer &, const HttpRequest &)>;

// The stored function keeps a copy of the handler but only a reference to the server, so the
// server must outlive its routes.
void route(DevServer &server, const QByteArray &method, const char *path, AuthHandler handler)
{
    server.http().route(method, QLatin1String(path),
                        [&server, handler](const HttpRequest &request) {
                            // A refused access token ends the request here: the handler does not
                            // run and nothing is saved.
                            if (const int refused = server.accessTokenError(request)) {
                                return DevServer::accessTokenRefusal(refused);
                            }
                            const HttpResponse response = handler(server, request);
                            // Runs after failed requests too, since a handler does not report
                            // whether it changed anything. The save comes before the reply is
                            // returned, so a client that has received its token can normally still
                            // use it after a restart.
                            saveStore(authState(server), server.now());
                            return response;
                        });
}
} // namespace

QString devAccountOfAccessToken(DevServer &server, const QString &accessToken)
{
    if (accessToken.isEmpty()) {
        return QString();
    }
    // Loading a store replaces the accounts but not these bindings, so a binding may name an
    // account that is gone; the check below turns that into an empty result.
    const AuthState &state = authState(server);
    const QString mobile = state.accessTokenAccounts.value(accessToken);
    return state.accounts.contains(mobile) ? mobile : QString();
}

QString devAccountOfRequest(DevServer &server, const HttpRequest &request)
{
    return authState(server).accountOf(bearerToken(request), server.now());
}

// Call it before clients sign in: loading replaces the accounts and tokens made so far in this
// run. Where no file exists yet, the current state is kept and becomes the first content of the
// new one.
bool devOpenAuthStore(DevServer &server, const QString &path, QString *error)
{
    AuthState &state = authState(server);
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) {
                *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            }
            return false;
        }
        const QByteArray text = file.readAll();
        // With exceptions off, broken text gives a discarded value instead of a throw. That value
        // is not an object either, so the one check below covers an empty file, damaged JSON and
        // JSON of another kind. The state is still untouched at that point.
        const json store = json::parse(text.constData(), text.constData() + text.size(), nullptr,
                                       false);
        if (!store.is_object()) {
            if (error) {
                *error = QStringLiteral("%1 is not an account store").arg(path);
            }
            return false;
        }
        state.fromJson(store);
        // The seeded account is there in any case.
        if (!state.accounts.contains(QLatin1String(kDevSeedMobile))) {
            // fromJson() has just cleared the account that authState() seeded. If the store holds
            // that mobile, its entry wins, together with a password changed earlier.
            state.addAccount(QLatin1String(kDevSeedMobile), QLatin1String(kDevSeedPassword),
                             QLatin1String(kDevSeedName));
        }
    } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) {
            *error = QStringLiteral("cannot make the folder of %1").arg(path);
        }
        return false;
    }
    state.storePath = path;
    // Writing at once makes a path that cannot be written show up at the start and not at the
    // first account request.
    return writeStore(path, state.toJson(), error);
}

// There is no salt on purpose: accountOf() finds a saved sign-in by hashing the presented token
// again, so the same text must always give the same key.
QString AuthState::tokenKey(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A token is in `tokens` if it was issued in this run and in `savedTokens` if it came from the
// file. Removing it from both spares callers the distinction.
void AuthState::removeToken(const QString &token)
{
    tokens.remove(token);
    savedTokens.remove(tokenKey(token));
}

// Pending codes and access-token bindings are not included, so they end with the process. The hash
// is raw bytes and needs Base64; the salt is already hex text.
json AuthState::toJson() const
{
    json accountList = json::array();
    for (const DevAccount &account : accounts) {
        accountList.push_back(json{{"mobile", account.mobile.toStdString()},
                                   {"realname", account.realname.toStdString()},
                                   {"hospitalname", account.hospitalname.toStdString()},
                                   {"officename", account.officename.toStdString()},
                                   {"email", account.email.toStdString()},
                                   {"salt", account.salt.toStdString()},
                                   {"hash", account.passwordHash.toBase64().toStdString()}});
    }
    json tokenList = json::array();
    auto addToken = [&tokenList](const QString &key, const DevAuthToken &token) {
        tokenList.push_back(json{{"key", key.toStdString()},
                                 {"mobile", token.mobile.toStdString()},
                                 {"expiresAt", token.expiresAt}});
    };
    // Tokens of this run are hashed on the way out, while saved ones already have their hash as
    // key. Hashing those again would give a key that accountOf() can never match.
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) {
        addToken(tokenKey(it.key()), it.value());
    }
    for (auto it = savedTokens.cbegin(); it != savedTokens.cend(); ++it) {
        addToken(it.key(), it.value());
    }
    return json{{"accounts", accountList}, {"tokens", tokenList}};
}

// Accounts are read before tokens because a token is kept only if its account is known. Since
// everything is cleared first, a store without these lists leaves the state empty.
void AuthState::fromJson(const json &store)
{
    accounts.clear();
    tokens.clear();
    savedTokens.clear();
    json accountList;
    if (JsonRead::get(store, "accounts", accountList) && accountList.is_array()) {
        for (const json &item : accountList) {
            DevAccount account;
            account.mobile = JsonRead::text(item, "mobile");
            account.realname = JsonRead::text(item, "realname");
            account.hospitalname = JsonRead::text(item, "hospitalname");
            account.officename = JsonRead::text(item, "officename");
            account.email = JsonRead::text(item, "email");
            account.salt = JsonRead::text(item, "salt").toLatin1();
            account.passwordHash = QByteArray::fromBase64(JsonRead::text(item, "hash").toLatin1());
            // An entry without a mobile or a hash is skipped. If a mobile occurs twice, the later
            // entry replaces the earlier.
            if (!account.mobile.isEmpty() && !account.passwordHash.isEmpty()) {
                accounts.insert(account.mobile, account);
            }
        }
    }
    json tokenList;
    if (JsonRead::get(store, "tokens", tokenList) && tokenList.is_array()) {
        for (const json &item : tokenList) {
            const QString key = JsonRead::text(item, "key");
            DevAuthToken token{JsonRead::text(item, "mobile"),
                               qint64(JsonRead::value<int64_t>(item, "expiresAt", 0))};
            if (!key.isEmpty() && accounts.contains(token.mobile)) {
                savedTokens.insert(key, token);
            }
        }
    }
}

QString AuthState::pendingCode(const QString &purpose, const QString &mobile) const
{
    // The expiry is not looked at here: a code stays readable until it is used or replaced.
    return codes.value(codeKey(purpose, mobile)).code;
}

QString AuthState::issueToken(const QString &mobile, qint64 now, qint64 lifetimeSecs)
{
    const QString token = randomHex(24);
    tokens.insert(token, DevAuthToken{mobile, now + lifetimeSecs});
    return token;
}

// Looks for the plain text among this run's tokens first and falls back to the hash for saved
// ones. Both maps have the same type, so one iterator serves for either.
QString AuthState::accountOf(const QString &token, qint64 now) const
{
    if (token.isEmpty()) {
        return QString();
    }
    auto it = tokens.constFind(token);
    if (it == tokens.constEnd()) {
        it = savedTokens.constFind(tokenKey(token));
        if (it == savedTokens.constEnd()) {
            return QString();
        }
    }
    // A token with `expiresAt` 1060 is good at 1059 and refused at 1060. It also counts for
    // nothing when its account is no longer there.
    if (it->expiresAt <= now || !accounts.contains(it->mobile)) {
        return QString();
    }
    return it->mobile;
}

// The salt goes in as its hex text, not as the bytes that text stands for. Registration, reset and
// sign-in all rely on this, so decoding it in one place would lock accounts out.
QByteArray AuthState::hashPassword(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPbkdf2Iterations, kPbkdf2Length);
}

// Replaces the whole entry if the mobile exists, including its profile, so callers check for that
// first. Hospital, office and email start out empty.
void AuthState::addAccount(const QString &mobile, const QString &password, const QString &realname)
{
    DevAccount account;
    account.mobile = mobile;
    account.realname = realname;
    account.salt = randomHex(16).toLatin1();
    account.passwordHash = hashPassword(password, account.salt);
    accounts.insert(mobile, account);
}

bool AuthState::checkPassword(const QString &mobile, const QString &password) const
{
    const auto it = accounts.constFind(mobile);
    return it != accounts.constEnd() && !password.isEmpty()
           && hashPassword(password, it->salt) == it->passwordHash;
}

void installAuthApi(DevServer &server)
{
    // Called for its side effect: the built-in account exists before the first request arrives.
    authState(server);

    route(server, "POST", "/api/auth/login", [](DevServer &s, const HttpRequest &r) {
        const json body = DevServer::jsonBody(r);
        const QString mobile = JsonRead::text(body, "mobile");
        if (!authState(s).checkPassword(mobile, JsonRead::text(body, "password"))) {
            return DevServer::errorReply(kDevErrBadCredentials,
                                         QStringLiteral("wrong mobile or password"));
        }
        return tokenReply(s, r, mobile);
    });

    route(server, "POST", "/api/auth/loginCode", [](DevServer &s, const HttpRequest &r) {
        return sendCode(s, r, QStringLiteral("login"), true, false);
    });

    route(server, "POST", "/api/auth/loginViaCode", [](DevServer &s, const HttpRequest &r) {
        const json body = DevServer::jsonBody(r);
        const QString mobile = JsonRead::text(body, "mobile");
        // The account is checked first, so takeCode() is not reached for an unknown mobile. Both
        // cases give the same answer.
        if (!authState(s).accounts.contains(mobile)
            || !takeCode(s, QStringLiteral("login"), mobile, JsonRead::text(body, "code"))) {
            return DevServer::errorReply(kDevErrBadCode, QStringLiteral("wrong code"));
        }
        return tokenReply(s, r, mobile);
    });

    route(server, "POST", "/api/auth/registCode", [](DevServer &s, const HttpRequest &r) {
        return sendCode(s, r, QStringLiteral("regist"), false, true);
    });

    route(server, "POST", "/api/auth/regist", [](DevServer &s, const HttpRequest &r) {
        const json body = DevServer::jsonBody(r);
        AuthState &state = authState(s);
        const QString mobile = JsonRead::text(body, "mobile");
        const QString password = JsonRead::text(body, "password");
        if (!isMobile(mobile)) {
            return DevServer::errorReply(kDevErrBadMobile, QStringLiteral("invalid mobile"));
        }
        if (state.accounts.contains(mobile)) {
            return DevServer::errorReply(kDevErrMobileTaken,
                                         QStringLiteral("mobile already registered"));
        }
        if (!takeCode(s, QStringLiteral("regist"), mobile, JsonRead::text(body, "code"))) {
            return DevServer::errorReply(kDevErrBadCode, QStringLiteral("wrong code"));
        }
        if (password.isEmpty()) {
            return DevServer::errorReply(kDevErrBadRequest, QStringLiteral("password required"));
        }
        state.addAccount(mobile, password, JsonRead::text(body, "realname"));
        // addAccount() takes only the name, so the rest of the profile is filled in through a
        // reference to the entry it has just inserted.
        DevAccount &account = state.accounts[mobile];
        account.hospitalname = JsonRead::text(body, "hospitalname");
        account.officename = JsonRead::text(body, "officename");
        return tokenReply(s, r, mobile);
    });

    route(server, "POST", "/api/auth/resetCode", [](DevServer &s, const HttpRequest &r) {
        return sendCode(s, r, QStringLiteral("reset"), true, false);
    });

    route(server, "POST", "/api/auth/resetPass", [](DevServer &s, const HttpRequest &r) {
        const json body = DevServer::jsonBody(r);
        AuthState &state = authState(s);
        const QString mobile = JsonRead::text(body, "mobile");
        const QString password = JsonRead::text(body, "password");
        if (!state.accounts.contains(mobile)) {
            return DevServer::errorReply(kDevErrNoAccount, QStringLiteral("no such account"));
        }
        // Checked before takeCode(), so a mistyped confirmation does not use up the code.
        if (password.isEmpty() || password != JsonRead::text(body, "password_confirmation")) {
            return DevServer::errorReply(kDevErrPasswordMismatch,
                                         QStringLiteral("passwords do not match"));
        }
        if (!takeCode(s, QStringLiteral("reset"), mobile, JsonRead::text(body, "code"))) {
            return DevServer::errorReply(kDevErrBadCode, QStringLiteral("wrong code"));
        }
        DevAccount &account = state.accounts[mobile];
        account.salt = randomHex(16).toLatin1();
        account.passwordHash = AuthState::hashPassword(password, account.salt);
        // A new password ends the sessions of the old one.
        for (auto *map : {&state.tokens, &state.savedTokens}) {
            for (auto it = map->begin(); it != map->end();) {
                it = it->mobile == mobile ? map->erase(it) : std::next(it);
            }
        }
        // The access tokens bound to the account are released as well; otherwise a link opened
        // under the old password would go on speaking for it. The reply carries no new token, so
        // the client has to sign in again.
        for (auto it = state.accessTokenAccounts.begin(); it != state.accessTokenAccounts.end();) {
            it = it.value() == mobile ? state.accessTokenAccounts.erase(it) : std::next(it);
        }
        return ok();
    });

    route(server, "POST", "/api/auth/refresh", [](DevServer &s, const HttpRequest &r) {
        AuthState &state = authState(s);
        const QString token = bearerToken(r);
        const QString mobile = state.accountOf(token, s.now());
        if (mobile.isEmpty()) {
            return DevServer::errorReply(kDevErrNotSignedIn, QStringLiteral("not signed in"));
        }
        // The old token has to be resolved before it is removed, and an expired one cannot be
        // renewed. A sign-in loaded from the file becomes one of this run's tokens here.
        state.removeToken(token);
        return tokenReply(s, r, mobile);
    });

    route(server, "POST", "/api/auth/logout", [](DevServer &s, const HttpRequest &r) {
        AuthState &state = authState(s);
        const QString token = bearerToken(r);
        const QString mobile = state.accountOf(token, s.now());
        if (mobile.isEmpty()) {
            return DevServer::errorReply(kDevErrNotSignedIn, QStringLiteral("not signed in"));
        }
        state.removeToken(token);
        // The link may have been bound to another account since, and that binding must survive.
        // Other tokens of this account stay valid.
        if (state.accessTokenAccounts.value(accessTokenOf(r)) == mobile) {
            state.accessTokenAccounts.remove(accessTokenOf(r));
        }
        return ok();
    });

    route(server, "GET", "/api/auth/me", [](DevServer &s, const HttpRequest &r) {
        AuthState &state = authState(s);
        const QString mobile = state.accountOf(bearerToken(r), s.now());
        if (mobile.isEmpty()) {
            return DevServer::errorReply(kDevErrNotSignedIn, QStringLiteral("not signed in"));
        }
        // Bindings are not saved, so after a restart a client with a saved sign-in gets its link
        // bound again by reading its profile.
        bindAccessToken(s, r, mobile);
        return ok(json{{"me", profileOf(state.accounts.value(mobile))}});
    });

    route(server, "POST", "/api/auth/me", [](DevServer &s, const HttpRequest &r) {
        AuthState &state = authState(s);
        const QString mobile = state.accountOf(bearerToken(r), s.now());
        if (mobile.isEmpty()) {
            return DevServer::errorReply(kDevErrNotSignedIn, QStringLiteral("not signed in"));
        }
        bindAccessToken(s, r, mobile);
        const json body = DevServer::jsonBody(r);
        DevAccount &account = state.accounts[mobile];
        // The request uses other names than the profile reply: "company" is stored as
        // `hospitalname` and "department" as `officename`.
        JsonRead::get(body, "name", account.realname);
        JsonRead::get(body, "company", account.hospitalname);
        JsonRead::get(body, "department", account.officename);
        JsonRead::get(body, "email", account.email);
        return ok();
    });
}
