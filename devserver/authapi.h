#pragma once

#include "base/jsonutil.h"
#include "devserver/errorcodes.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

class DevServer;
struct HttpRequest;

// Accounts of the development server: sign-in by password or SMS code,
// registration, password reset, account tokens with expiry, and the profile.
void installAuthApi(DevServer &server);

// The account last signed in (or renewed, or read) with a request that carried
// this access token; empty when none is, or after that account signed out.
QString devAccountOfAccessToken(DevServer &server, const QString &accessToken);

// The account whose valid account token the request carries ("Authorization:
// Bearer"), or empty.
QString devAccountOfRequest(DevServer &server, const HttpRequest &request);

// Keeps the accounts and their sign-ins in a file (owner-only), so that a
// client's saved sign-in still holds after the server restarts: loads it when
// it exists, and saves it after every account request. False (and the error)
// when an existing file cannot be read.
bool devOpenAuthStore(DevServer &server, const QString &path, QString *error = nullptr);

// The account every server starts with.
inline constexpr const char kDevSeedMobile[] = "13800000000";
inline constexpr const char kDevSeedPassword[] = "talmire-dev-1";
inline constexpr const char kDevSeedName[] = "Dev User";

// errcodes of the account API. A password sign-in does not tell an unknown
// mobile from a wrong password.
constexpr int kDevErrBadCredentials = kDevErrAuthUnauthorized;
constexpr int kDevErrBadCode = kDevErrAuthCodeError;     // SMS code wrong, used or expired
constexpr int kDevErrNoAccount = kDevErrAuthUserNotExist; // code or reset for an unknown mobile
constexpr int kDevErrPasswordMismatch = kDevErrParams;
constexpr int kDevErrBadMobile = kDevErrParams;
constexpr int kDevErrNotSignedIn = kDevErrAuthUnauthorized; // missing, unknown or expired account token
// Registration of a known mobile: the client's table has no code for it.
constexpr int kDevErrMobileTaken = 10003;

constexpr qint64 kDevAuthTokenLifetimeSecs = 7 * 24 * 3600;
constexpr qint64 kDevSmsCodeLifetimeSecs = 300;

struct DevAccount
{
    QString mobile;
    QString realname;
    QString hospitalname;
    QString officename;
    QString email;
    QByteArray salt;
    QByteArray passwordHash; // PBKDF2-SHA256 of the password with the salt
};

struct DevAuthToken
{
    QString mobile;
    qint64 expiresAt = 0; // server time, seconds
};

struct DevSmsCode
{
    QString code;
    qint64 expiresAt = 0;
};

// The account state of one server (DevServer::state<AuthState>()).
struct AuthState
{
    QMap<QString, DevAccount> accounts;        // by mobile
    QMap<QString, DevAuthToken> tokens; // by token text
    // Sign-ins of earlier runs (from the store file), by tokenKey() of the
    // token text: the file never holds a usable token.
    QMap<QString, DevAuthToken> savedTokens;
    QMap<QString, DevSmsCode> codes;           // by "<purpose>:<mobile>"
    // The account signed in through each access token (the WebSocket carries
    // only the access token; this tells the room module whose link it is).
    QMap<QString, QString> accessTokenAccounts;
    qint64 tokenLifetimeSecs = kDevAuthTokenLifetimeSecs; // tests shorten it
    bool seeded = false;
    QString storePath; // accounts and sign-ins are saved here; empty: memory only

    // The last code sent for a purpose ("login", "regist", "reset"); empty when
    // none is pending.
    QString pendingCode(const QString &purpose, const QString &mobile) const;
    // Issues a token for the account, valid for `lifetimeSecs` from `now`.
    QString issueToken(const QString &mobile, qint64 now, qint64 lifetimeSecs);
    // The account of a valid token, or empty.
    QString accountOf(const QString &token, qint64 now) const;
    void removeToken(const QString &token);
    static QString tokenKey(const QString &token);

    // The accounts and sign-ins as a JSON object, and back (replacing both).
    json toJson() const;
    void fromJson(const json &store);

    static QByteArray hashPassword(const QString &password, const QByteArray &salt);
    void addAccount(const QString &mobile, const QString &password, const QString &realname);
    bool checkPassword(const QString &mobile, const QString &password) const;
};
