#include "authservice.h"

#include "base/events.h"
#include "kernel/ikernel.h"
#include "kernel/istorageservice.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaType>
#include <QPointer>
#include <QRegExp>
#include <QTimer>

namespace {
const char kAuthorization[] = "Authorization";
// A request lost in transport, as the windows show it.
constexpr uint32_t kNetworkError = 701;

QString bearer(const QString &token)
{
    return QStringLiteral("Bearer ") + token;
}

bool isMobile(const QString &mobile)
{
    QRegExp pattern(QStringLiteral("^1[1-9][0-9]{9}$"));
    return pattern.exactMatch(mobile);
}

uint32_t errcodeOf(const json &reply)
{
    return JsonRead::value<uint32_t>(reply, "errcode", 0);
}

// A sign-in or registration answer: a success without a token signs nobody
// in (an empty bearer would fail every later request), so it is reported as
// the server's "token empty" failure.
uint32_t signInAnswerCode(const json &reply)
{
    const uint32_t errcode = errcodeOf(reply);
    if (errcode == 0 && JsonRead::text(reply, "auth_token").isEmpty()) {
        qWarning("AuthService: a success answer without a token");
        return AuthService::kErrTokenEmpty;
    }
    return errcode;
}
} // namespace

AuthService::AuthService(QObject *parent)
    : IAuthService(parent)
{
    qRegisterMetaType<TmUser *>("TmUser*");
    qRegisterMetaType<TmUser>("TmUser");
    qRegisterMetaType<MeetingInfo>("MeetingInfo");
    qRegisterMetaType<QList<MeetingInfo>>("QList<MeetingInfo>");
}

AuthService::~AuthService() = default;

IClient *AuthService::client()
{
    IKernel *k = kernel() ? kernel() : getKernel();
    return k->getInterface<IClient>();
}

IStorageService *AuthService::storage()
{
    IKernel *k = kernel() ? kernel() : getKernel();
    return k->getInterface<IStorageService>();
}

void AuthService::init()
{
    m_renewTimer = new QTimer(this);
    connect(m_renewTimer, &QTimer::timeout, this, [this] {
        if (IStorageService *store = storage()) {
            refresh(store->token());
        }
    });
    if (!client() || !storage()) {
        qWarning("AuthService dependes on Client and StorageService, but not found");
    }
}

void AuthService::uninit()
{
    if (m_renewTimer) {
        m_renewTimer->stop();
        delete m_renewTimer;
        m_renewTimer = nullptr;
    }
}

void AuthService::reset()
{
    // A sign-in survives the end of a meeting.
}

bool AuthService::onEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type == EventType::AccessTokenReady) {
        autoLogin();
    } else if (type == EventType::AccessTokenFailed) {
        giveUpStartup();
    } else if (type == EventType::LoggedOut) {
        m_user.mobile.clear();
    }
    return true;
}

bool AuthService::isRenewalRunning() const
{
    return m_renewTimer && m_renewTimer->isActive();
}

void AuthService::autoLogin()
{
    IStorageService *store = storage();
    if (!store) {
        giveUpStartup();
        return;
    }
    const QString token = store->token();
    const QDateTime expiry = store->expiry();
    const bool renewalDue = !expiry.isValid()
                            || expiry < QDateTime::currentDateTime().addSecs(kRenewalWindowSecs);

    if (m_startupAnswered) {
        // A later access token (after the client was reset): the reset dropped
        // the account header, so a signed-in account puts it back.
        if (m_login && !token.isEmpty()) {
            if (renewalDue) {
                refresh(token);
            } else if (IClient *c = client()) {
                c->addHeader(QLatin1String(kAuthorization), bearer(token));
            }
        }
        return;
    }

    if (token.isEmpty()) {
        qInfo("AuthService: no stored sign-in");
        giveUpStartup();
        return;
    }
    if (renewalDue) {
        qInfo("AuthService: stored token expires within a day, renewing");
        QTimer::singleShot(m_startupAnswerTimeoutMs, this, [this] {
            if (!m_startupAnswered) {
                qWarning("AuthService: no answer to the start-up renewal");
                giveUpStartup();
            }
        });
        refresh(token);
        return;
    }
    qInfo("AuthService: signing in with the stored token");
    signInWithStoredToken(token);
}

void AuthService::signInWithStoredToken(const QString &token)
{
    if (IClient *c = client()) {
        c->addHeader(QLatin1String(kAuthorization), bearer(token));
    }
    m_login = true;
    startRenewal();
    finishStartup(true, 0);
}

void AuthService::finishStartup(bool success, uint32_t errcode)
{
    if (m_startupAnswered) {
        return;
    }
    m_startupAnswered = true;
    emit sigLoginAuto(success);
    BizEvent event(EventType::LoggedIn, intptr_t(errcode));
    emit fireEvent(&event);
}

void AuthService::refresh(const QString &token)
{
    IClient *c = client();
    if (!c) {
        giveUpStartup();
        return;
    }
    c->addHeader(QLatin1String(kAuthorization), bearer(token));
    QPointer<AuthService> self(this);
    QPointer<IClient> transport(c);
    c->post(
        QStringLiteral("api/auth/refresh"), json(),
        [self](json reply) {
            if (self) {
                self->onRefreshAnswer(errcodeOf(reply), reply);
            }
        },
        [self, transport](uint32_t code, QString message) {
            // Taking the failure here keeps it from the client's own notice,
            // which the application listens to; pass it on.
            if (transport) {
                emit transport->sigNetWorkErr(code, message);
            }
            if (self) {
                self->giveUpStartup();
            }
        });
}

void AuthService::onRefreshAnswer(uint32_t errcode, const json &reply)
{
    const QString token = JsonRead::text(reply, "auth_token");
    const uint32_t seconds = JsonRead::value<uint32_t>(reply, "expires_in", 0);
    // A success without a token cannot sign anyone in.
    const bool ok = errcode == 0 && !token.isEmpty();
    qInfo("AuthService: renewal answer %u", errcode);
    const bool startup = !m_startupAnswered;
    if (!startup && !m_login) {
        // A start-up renewal answered after the start-up gave up: the user is
        // at the sign-in window, so only keep the renewed token for next time.
        if (ok) {
            if (IStorageService *store = storage()) {
                store->setToken(token, seconds);
            }
        }
        return;
    }
    if (ok) {
        saveToken(token, seconds);
    }
    if (startup) {
        finishStartup(ok, errcode);
    }
    if (ok) {
        m_login = true;
    }
}

void AuthService::giveUpStartup()
{
    if (!m_startupAnswered) {
        m_startupAnswered = true;
        emit sigLoginAuto(false);
    }
}

void AuthService::saveToken(const QString &token, uint32_t seconds)
{
    if (IStorageService *store = storage()) {
        store->setToken(token, seconds);
    }
    if (IClient *c = client()) {
        c->addHeader(QLatin1String(kAuthorization), bearer(token));
    }
    startRenewal();
}

void AuthService::startRenewal()
{
    // Never restarted while running, so later saves keep its phase.
    if (m_renewTimer && !m_renewTimer->isActive()) {
        m_renewTimer->start(m_renewalIntervalMs);
    }
}

void AuthService::clearToken()
{
    if (IStorageService *store = storage()) {
        store->clearToken();
    }
    if (IClient *c = client()) {
        c->delHeader(QLatin1String(kAuthorization));
    }
}

// ---------------------------------------------------------------------------

void AuthService::loginViaPassword(const QString &mobile, const QString &password)
{
    IClient *c = client();
    if (!c) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/login"),
            json{{"mobile", mobile.toStdString()}, {"password", password.toStdString()}},
            [self](json reply) {
                if (self) {
                    self->onLoginAnswer(reply);
                }
            });
}

void AuthService::loginViaCode(const QString &mobile, const QString &code)
{
    IClient *c = client();
    if (!c) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/loginViaCode"),
            json{{"mobile", mobile.toStdString()}, {"code", code.toStdString()}},
            [self](json reply) {
                if (self) {
                    self->onLoginAnswer(reply);
                }
            });
}

void AuthService::onLoginAnswer(const json &reply)
{
    const uint32_t errcode = signInAnswerCode(reply);
    qInfo("AuthService: login answer %u", errcode);
    if (errcode == 0) {
        m_login = true;
        saveToken(JsonRead::text(reply, "auth_token"),
                  JsonRead::value<uint32_t>(reply, "expires_in", 0));
        BizEvent event(EventType::LoggedIn);
        emit fireEvent(&event);
        emit sigLogin();
    }
    emit sigLoginRet(errcode);
}

void AuthService::loginCode(const QString &mobile)
{
    IClient *c = client();
    if (!c || !isMobile(mobile)) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/loginCode"), json{{"mobile", mobile.toStdString()}},
            [self](json reply) {
                if (self) {
                    emit self->sigLoginCodeRet(errcodeOf(reply));
                }
            });
}

void AuthService::logout()
{
    IClient *c = client();
    if (!c || !m_login) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/logout"), json(), [self](json reply) {
        if (self) {
            self->onLogoutAnswer(reply);
        }
    });
}

void AuthService::onLogoutAnswer(const json &reply)
{
    const uint32_t errcode = errcodeOf(reply);
    qInfo("AuthService: logout answer %u", errcode);
    m_login = false;
    clearToken();
    if (m_renewTimer && m_renewTimer->isActive()) {
        m_renewTimer->stop();
    }
    BizEvent event(EventType::LoggedOut);
    emit fireEvent(&event);
    emit sigLogout();
    emit sigLogOutRet(errcode);
}

bool AuthService::islogin()
{
    return m_login;
}

void AuthService::registe(const QString &name, const QString &mobile, const QString &company,
                          const QString &office, const QString &code, const QString &pass)
{
    IClient *c = client();
    if (!c) {
        return;
    }
    const json body{{"realname", name.toStdString()},       {"hospitalname", company.toStdString()},
                    {"officename", office.toStdString()},   {"mobile", mobile.toStdString()},
                    {"code", code.toStdString()},           {"password", pass.toStdString()}};
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/regist"), body, [self](json reply) {
        if (self) {
            self->onRegisterAnswer(reply);
        }
    });
}

void AuthService::onRegisterAnswer(const json &reply)
{
    const uint32_t errcode = signInAnswerCode(reply);
    qInfo("AuthService: registration answer %u", errcode);
    if (errcode == 0) {
        m_login = true;
        saveToken(JsonRead::text(reply, "auth_token"),
                  JsonRead::value<uint32_t>(reply, "expires_in", 0));
        emit sigLogin();
    }
    emit sigRegisteRet(errcode);
}

void AuthService::registeCode(const QString &mobile)
{
    IClient *c = client();
    if (!c || !isMobile(mobile)) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/registCode"), json{{"mobile", mobile.toStdString()}},
            [self](json reply) {
                if (self) {
                    emit self->sigRegisteCodeRet(errcodeOf(reply));
                }
            });
}

void AuthService::user()
{
    if (!m_user.mobile.isEmpty()) {
        emit sigUserRet(0, m_user);
        return;
    }
    IClient *c = client();
    if (!c) {
        return;
    }
    QPointer<AuthService> self(this);
    c->get(
        QStringLiteral("api/auth/me"),
        [self](json reply) {
            if (!self) {
                return;
            }
            const uint32_t errcode = errcodeOf(reply);
            if (errcode == 0) {
                json me = json::object();
                JsonRead::get(reply, "me", me);
                if (!me.is_object()) {
                    me = json::object();
                }
                // Every field is replaced: what the reply lacks becomes empty.
                self->m_user = TmUser::parse(me);
            }
            emit self->sigUserRet(errcode, self->m_user);
        },
        [self](uint32_t code, const QString &) {
            // A join may wait for this answer: a lost request is answered as
            // well, with the kept record, as a network error. The window that
            // waits tells the user; nothing else does, so that one failure
            // makes one message.
            qWarning("AuthService: the account's record was lost (%u)", code);
            if (self) {
                emit self->sigUserRet(kNetworkError, self->m_user);
            }
        });
}

void AuthService::meetings()
{
    IClient *c = client();
    if (!c) {
        return;
    }
    QPointer<AuthService> self(this);
    c->get(QStringLiteral("api/meetings"), [self](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = errcodeOf(reply);
        QList<MeetingInfo> list;
        json items = json::array();
        if (errcode == 0 && JsonRead::get(reply, "meetings", items) && items.is_array()) {
            for (const json &item : items) {
                if (item.is_object()) {
                    list.append(MeetingInfo::parse(item));
                }
            }
        }
        emit self->sigMeetingsRet(errcode, list);
    });
}

void AuthService::arrangeMeeting(const MeetingInfo &meeting)
{
    IClient *c = client();
    if (!c) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/meetings"), meeting.toJson(), [self](json reply) {
        if (self) {
            emit self->sigArrangeMeetingRet(errcodeOf(reply));
        }
    });
}

void AuthService::postMe(const json &body, RequestCallBack callback)
{
    if (IClient *c = client()) {
        c->post(QStringLiteral("api/auth/me"), body, std::move(callback));
    }
}

void AuthService::setRealname(const QString &realname)
{
    QPointer<AuthService> self(this);
    postMe(json{{"name", realname.toStdString()}}, [self, realname](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = errcodeOf(reply);
        if (errcode == 0) {
            self->m_user.realname = realname;
        }
        emit self->sigSetRealnameRet(errcode);
    });
}

void AuthService::setWorkCompany(const QString &company)
{
    QPointer<AuthService> self(this);
    postMe(json{{"company", company.toStdString()}}, [self, company](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = errcodeOf(reply);
        if (errcode == 0) {
            self->m_user.hospitalname = company;
        }
        emit self->sigSetWorkCompanyRet(errcode);
    });
}

void AuthService::setDepartment(const QString &department)
{
    QPointer<AuthService> self(this);
    postMe(json{{"department", department.toStdString()}}, [self, department](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = errcodeOf(reply);
        if (errcode == 0) {
            self->m_user.officename = department;
        }
        emit self->sigSetDepartmentRet(errcode);
    });
}

void AuthService::setEamil(const QString &email)
{
    QPointer<AuthService> self(this);
    postMe(json{{"email", email.toStdString()}}, [self, email](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = errcodeOf(reply);
        if (errcode == 0) {
            self->m_user.email = email;
        }
        emit self->sigSetEamilRet(errcode);
    });
}

void AuthService::resetPasswordCode(const QString &mobile)
{
    IClient *c = client();
    if (!c || !isMobile(mobile)) {
        return;
    }
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/resetCode"), json{{"mobile", mobile.toStdString()}},
            [self](json reply) {
                if (self) {
                    emit self->sigResetPasswordCodeRet(errcodeOf(reply));
                }
            });
}

void AuthService::resetPassword(const QString &mobile, const QString &code, const QString &password,
                                const QString &password_confirmation)
{
    IClient *c = client();
    if (!c) {
        return;
    }
    const json body{{"mobile", mobile.toStdString()},
                    {"code", code.toStdString()},
                    {"password", password.toStdString()},
                    {"password_confirmation", password_confirmation.toStdString()}};
    QPointer<AuthService> self(this);
    c->post(QStringLiteral("api/auth/resetPass"), body, [self](json reply) {
        if (self) {
            emit self->sigResetPasswordRet(errcodeOf(reply));
        }
    });
}
