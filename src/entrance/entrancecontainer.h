#pragma once

#include "services/peerinfo.h"
#include "services/room.h"
#include "widgets/baseshadowwidget.h"

class BaseLabel;
class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SubLoginWidget;
class SubRegisterWidget;

// The start window: a title bar with the logo, a body that shows the login and
// quick-join page or the registration page, and the version in the footer
// (double-clicked, it uploads the log files). A sign-in hands over to the home
// page, a quick join to the meeting window; closing it otherwise ends the
// program, unless a room is still joined.
class EntranceContainer : public BaseShadowWidget
{
    Q_OBJECT

public:
    enum class UI { Login = 0, Register = 1 };
    Q_ENUM(UI)

    explicit EntranceContainer(QWidget *parent = nullptr);
    ~EntranceContainer() override;

    SubLoginWidget *loginPage() const { return m_loginPage; }
    SubRegisterWidget *registerPage() const { return m_registerPage; }
    BaseLabel *versionLabel() const { return m_form.labelVersion; }
    bool quitsOnClose() const { return m_quitOnClose; }

signals:
    // Emitted while the window is being destroyed.
    void sigClosed();

public slots:
    void switchUI(UI ui);
    void onJoinSuccess(PeerInfo peer, Room room);
    void onLoginSuccess();
    void init();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *ContainerTitle = nullptr;
        QHBoxLayout *horizontalLayout_entrance_title = nullptr;
        QLabel *labelIcon = nullptr;
        QPushButton *btnMinx = nullptr;
        QPushButton *btnClose = nullptr;
        QWidget *ContainerBody = nullptr;
        QVBoxLayout *ContainerBodyLayout = nullptr;
        QWidget *ContainerFooter = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        BaseLabel *labelVersion = nullptr;
    };

    void setupForm();
    void applyLanguageMode();
    void doDpiSize();
    void retranslate();

    Form m_form;
    SubLoginWidget *m_loginPage = nullptr;
    SubRegisterWidget *m_registerPage = nullptr;
    bool m_quitOnClose = true;
};
