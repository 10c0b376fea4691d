#pragma once

#include "services/iauthservice.h"

#include "base/jsonutil.h"
#include "kernel/iclient.h"

#include <atomic>

class IClient;
class IStorageService;
class QTimer;

// The account token is renewed every kRenewalIntervalMs; at start-up a stored
// token whose expiry lies within kRenewalWindowSecs is renewed first.
constexpr int kRenewalIntervalMs = 3600000;
constexpr qint64 kRenewalWindowSecs = 24 * 3600;
// A start-up renewal that has no result by then (a reply the client cannot
// read reaches no callback) ends the start-up sign-in with false, so that a
// first window always opens.
constexpr int kStartupAnswerTimeoutMs = 20000;

class AuthService : public IAuthService
{
    Q_OBJECT

public:
    // The server's "token empty" code, reported for a sign-in answer that
    // claims success but carries no token.
    static constexpr uint32_t kErrTokenEmpty = 4002;

    explicit AuthService(QObject *parent = nullptr);
    ~AuthService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    // Tests shorten the renewal period (takes effect at the next start of the
    // timer).
    void setRenewalIntervalMs(int ms) { m_renewalIntervalMs = ms; }
    void setStartupAnswerTimeoutMs(int ms) { m_startupAnswerTimeoutMs = ms; }
    bool isRenewalRunning() const;

public slots:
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

private:
    void autoLogin();
    void refresh(const QString &token);
    void onRefreshAnswer(uint32_t errcode, const json &reply);
    void finishStartup(bool success, uint32_t errcode);
    void giveUpStartup();
    void saveToken(const QString &token, uint32_t seconds);
    void clearToken();
    void signInWithStoredToken(const QString &token);
    void startRenewal();
    void postMe(const json &body, RequestCallBack callback);
    void onLoginAnswer(const json &reply);
    void onRegisterAnswer(const json &reply);
    void onLogoutAnswer(const json &reply);

    IClient *client();
    IStorageService *storage();

    // Written on the kernel thread; windows read it (islogin) from theirs.
    std::atomic<bool> m_login{false};
    QTimer *m_renewTimer = nullptr;
    TmUser m_user;
    // The start-up sign-in answers once per run; later token-ready events only
    // renew a signed-in account.
    bool m_startupAnswered = false;
    int m_renewalIntervalMs = kRenewalIntervalMs;
    int m_startupAnswerTimeoutMs = kStartupAnswerTimeoutMs;
};
