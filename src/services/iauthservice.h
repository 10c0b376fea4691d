#pragma once

#include "kernel/iinterface.h"
#include "services/meetinginfo.h"
#include "services/tmuser.h"

#include <QString>

#include <cstdint>

// The account: sign-in by password, SMS code or registration, the stored
// account token and its hourly renewal, sign-out, password reset and the
// profile. Lives on the kernel thread; widgets call the slots through queued
// connections. Every uint32_t answer is the server's errcode (0 = success).
class IAuthService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "AuthService"; }

public slots:
    virtual void loginViaPassword(const QString &mobile, const QString &password) = 0;
    virtual void loginViaCode(const QString &mobile, const QString &code) = 0;
    virtual void loginCode(const QString &mobile) = 0;
    virtual void logout() = 0;
    // Whether an account is signed in; any thread may ask.
    virtual bool islogin() = 0;
    virtual void registe(const QString &name, const QString &mobile, const QString &company,
                         const QString &office, const QString &code, const QString &pass)
        = 0;
    virtual void registeCode(const QString &mobile) = 0;
    virtual void user() = 0;
    // The account's scheduled meetings (sigMeetingsRet) and scheduling one
    // more (sigArrangeMeetingRet).
    virtual void meetings() = 0;
    virtual void arrangeMeeting(const MeetingInfo &meeting) = 0;
    virtual void setRealname(const QString &realname) = 0;
    virtual void setWorkCompany(const QString &company) = 0;
    virtual void setDepartment(const QString &department) = 0;
    virtual void setEamil(const QString &email) = 0;
    virtual void resetPasswordCode(const QString &mobile) = 0;
    virtual void resetPassword(const QString &mobile, const QString &code, const QString &password,
                               const QString &password_confirmation)
        = 0;

signals:
    void sigLoginRet(uint32_t errcode);
    void sigLogOutRet(uint32_t errcode);
    void sigLoginCodeRet(uint32_t errcode);
    void sigRegisteRet(uint32_t errcode);
    void sigRegisteCodeRet(uint32_t errcode);
    // The start-up sign-in's outcome; emitted exactly once per run.
    void sigLoginAuto(bool success);
    void sigLogin();
    void sigLogout();
    void sigSetRealnameRet(uint32_t errcode);
    void sigSetWorkCompanyRet(uint32_t errcode);
    void sigSetDepartmentRet(uint32_t errcode);
    void sigSetEamilRet(uint32_t errcode);
    void sigResetPasswordCodeRet(uint32_t errcode);
    void sigResetPasswordRet(uint32_t errcode);
    void sigUserRet(uint32_t errcode, TmUser user);
    void sigMeetingsRet(uint32_t errcode, QList<MeetingInfo> meetings);
    void sigArrangeMeetingRet(uint32_t errcode);
};
