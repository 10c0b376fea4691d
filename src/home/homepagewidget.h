#pragma once

#include "services/tmuser.h"
#include "widgets/framelessmainwindow.h"

#include <cstdint>

class QLabel;
class QPushButton;

// The window a signed-in user lands on. The meeting lists and scheduling come
// into it later; for now it shows the account's name and offers sign-out.
class HomePageWidget : public FramelessMainWindow
{
    Q_OBJECT

public:
    explicit HomePageWidget(QWidget *parent = nullptr);
    ~HomePageWidget() override;

    QLabel *userLabel() const { return m_user; }

signals:
    void sigClosed();
    void sigUser();
    void sigLogout();

public slots:
    void onUserRet(uint32_t errcode, TmUser user);
    void onLogOutRet(uint32_t errcode);
    // The result of a join started here: errors are shown, a success is
    // remembered in the per-user configuration.
    void onJoinRet(uint32_t errcode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_user = nullptr;
    QPushButton *m_logout = nullptr;
    QPushButton *m_close = nullptr;
    TmUser m_account;
    bool m_userAsked = false;
};
