#pragma once

#include "entrance/pendingjoins.h"
#include "services/peerinfo.h"
#include "services/room.h"
#include "services/tmruntimeenv.h"

#include <QButtonGroup>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class CustomComboBox;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RoomPasswordProp;

// The first page of the start window, with two tabs. Quick join: a room number
// (with the recent meetings) and a display name, cleaned and checked, then a
// join; on success the entries and the camera and microphone choices are kept
// and the room goes to the front of the history. Account login: mobile with a
// password or an SMS code. The page also carries the language switch and
// starts a join from a start link given on the command line.
//
// The page acts only on the answers to its own joins (its quick join, or the
// password prompt it opened), told by their tickets; a prompt it opened for an
// earlier join closes when it joins again.
class SubLoginWidget : public QWidget
{
    Q_OBJECT

public:
    enum class LOGINWAY { Password = 0, PhoneCode = 1 };
    Q_ENUM(LOGINWAY)

    static constexpr int kCountdownSeconds = 60;
    static constexpr int kToastMs = 2500;
    static constexpr uint32_t kRoomPasswordError = 1004;
    static constexpr int kQuickJoinTab = 1;
    static constexpr int kAccountLoginTab = 2;

    explicit SubLoginWidget(QWidget *parent = nullptr);
    ~SubLoginWidget() override;

    LOGINWAY loginWay() const { return m_loginWay; }
    bool isJoinPending() const { return m_joins.isPending() || !m_prompt.isNull(); }
    bool isCountingDown() const { return m_timer.isActive(); }

signals:
    void sigJoin(QString roomnum, QString displayname, QString psw, TmRunTimeEnv rtenv,
                 quint64 ticket);
    void sigGetLoginCode(QString mobile);
    void sigLoginViaCode(QString mobile, QString code);
    void sigLoginViaPassword(QString mobile, QString password);
    void sigShowRegist();
    void sigJoinSuccess(PeerInfo peer, Room room);
    void sigLoginSuccess();
    void switchLanguages();

public slots:
    void onLogin();
    void join();
    void joinInputChange();
    void loginInputChange();
    void showPassword(bool show);
    void onJoinRet(uint32_t code, quint64 ticket);
    void onNetConnected();
    void onNetDisconnected();
    void onNetWorkErr(uint32_t code, const QString &errors);
    void onLoginRet(uint32_t code);
    void switchLoginWay(LOGINWAY way);
    void getCode();
    void onGetCodeRet(uint32_t code);
    void onTimer();
    void SwitchLanguage(int index);
    void btnLoginTypeClicked(int index);
    void showPasswordProp(const QString &roomNumber, const QString &displayName);
    void doDpiSize();

private:
    struct Form
    {
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *widget_main = nullptr;
        QVBoxLayout *verticalLayout_4 = nullptr;
        QWidget *widget_title = nullptr;
        QHBoxLayout *horizontalLayout_title = nullptr;
        QPushButton *btn_qucik_login = nullptr;
        QPushButton *btn_normal_login = nullptr;
        QWidget *widget_body = nullptr;
        QVBoxLayout *verticalLayout_body = nullptr;
        QStackedWidget *stackedWidget = nullptr;

        QWidget *page_quick_login = nullptr;
        QVBoxLayout *verticalLayout_quick_login = nullptr;
        QWidget *widget_room_id = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *labelRoomNum = nullptr;
        CustomComboBox *ComboBox_LoginList = nullptr;
        QWidget *widget_user_name = nullptr;
        QVBoxLayout *verticalLayout_9 = nullptr;
        QLabel *labelDisplayName = nullptr;
        QLineEdit *inputDisplayName = nullptr;
        QWidget *verticalWidget = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QCheckBox *checkBoxMuteMic = nullptr;
        QCheckBox *checkBoxMuteCamera = nullptr;
        QWidget *widget_2 = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *btnJoin = nullptr;
        QWidget *widget_bottom = nullptr;
        QGridLayout *gridLayout = nullptr;
        QComboBox *selectlanguageComboBox = nullptr;

        QWidget *page_normal_login = nullptr;
        QVBoxLayout *verticalLayout_10 = nullptr;
        QWidget *widget_user_mobile = nullptr;
        QVBoxLayout *verticalLayout_6 = nullptr;
        QLabel *labelPhoneNumber = nullptr;
        QLineEdit *inputPhoneNumber = nullptr;
        QWidget *widget_through_code = nullptr;
        QVBoxLayout *verticalLayout_7 = nullptr;
        QLabel *label = nullptr;
        QWidget *horizontalWidget_3 = nullptr;
        QHBoxLayout *horizontalLayout_6 = nullptr;
        QLineEdit *inputVerificationCode = nullptr;
        QLabel *labelVerticalBars = nullptr;
        QPushButton *btnGetCode = nullptr;
        QWidget *widget_through_pwd = nullptr;
        QVBoxLayout *verticalLayout_8 = nullptr;
        QLabel *labelPassword = nullptr;
        QWidget *widget_pwd_func = nullptr;
        QHBoxLayout *horizontalLayout_5 = nullptr;
        QLineEdit *inputPassword = nullptr;
        QCheckBox *checkBoxShowPassword = nullptr;
        QPushButton *btnForgetPassword = nullptr;
        QWidget *widget_method = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QPushButton *btnLoginViaPassword = nullptr;
        QPushButton *btnLoginViaPhoneCode = nullptr;
        QPushButton *btnLogin = nullptr;
        QWidget *widget_register_tip = nullptr;
        QHBoxLayout *horizontalLayout_4 = nullptr;
        QLabel *labelRegister = nullptr;
        QPushButton *btnShowRegister = nullptr;
    };

    void setupForm();
    void setupQuickJoinPage();
    void setupAccountLoginPage();
    void retranslateForm();
    void connectServices();
    void autoJoinFromArguments();
    // The message of the mobile-number check; empty when the number passes.
    QString mobileMessage(const QString &mobile) const;
    void warn(const QString &text);
    void onJoinSucceeded();
    void onPromptJoinSent(quint64 ticket);

    Form m_form;
    QString m_currentRoomNumber;
    QString m_displayNameText;
    QString m_displayName;
    QString m_linkPassword;
    QString m_linkRoom; // the cleaned room number of the start link
    LOGINWAY m_loginWay = LOGINWAY::Password;
    QTimer m_timer;
    int m_counter = kCountdownSeconds;
    QButtonGroup m_tabGroup;

    PendingJoins m_joins;
    QPointer<RoomPasswordProp> m_prompt;
    // The latest join's own room and name: the fields may change meanwhile.
    QString m_pendingRoom;
    QString m_pendingName;
    bool m_pendingFromLink = false;
    bool m_loginPending = false;
    bool m_codePending = false;
};
