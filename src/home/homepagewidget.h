#pragma once

#include "entrance/pendingjoins.h"
#include "services/meetinginfo.h"
#include "services/tmruntimeenv.h"
#include "services/tmuser.h"
#include "widgets/framelessmainwindow.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <cstdint>
#include <functional>

class ConferenceArrangementWidget;
class CustomComboBox;
class LongMeetingView;
class QLabel;
class QPushButton;
class QScrollArea;
class RoomPasswordProp;
class ShortMeetingView;
class UserInfoDialog;

// The window a signed-in user lands on: join a room by its number, the user
// popup (log-out), scheduling meetings and the account's meeting lists.
class HomePageWidget : public FramelessMainWindow
{
    Q_OBJECT

public:
    // The boxes the home page opens; tests replace them. Empty: the page's
    // own boxes, over the page and gone with it.
    struct Environment
    {
        std::function<void(const QString &title, const QString &text)> warn;
        std::function<void(uint32_t code)> showError;
    };
    static Environment &environment();

    explicit HomePageWidget(QWidget *parent = nullptr);
    ~HomePageWidget() override;

    void toggleMaximized();
    // Replaces the meeting-list area with the groups of `infos`; an empty list
    // leaves the area as it is.
    void rebuildMeetingLists(QList<MeetingInfo> infos);
    // True when a starts earlier in the day than b.
    static bool compareStartTime(const MeetingInfo &a, const MeetingInfo &b);
    // 1 Monday … 7 Sunday, on the Gregorian calendar.
    static int weekDay(int year, int month, int day);
    // The meeting's start, or an invalid value when its text does not read
    // as "yyyy/MM/dd hh:mm" (no start, or an odd one from the server).
    static QDateTime startOf(const MeetingInfo &info);

    CustomComboBox *conferenceList() const { return m_conferenceList; }
    QPushButton *joinButton() const { return m_joinBtn; }
    QPushButton *arrangeButton() const { return m_arrangeBtn; }
    QPushButton *nameButton() const { return m_nameBtn; }
    QWidget *meetingInfoWidget() const { return m_meetingInfoWidget; }
    QWidget *listContainer() const { return m_listContainer; }
    ConferenceArrangementWidget *arrangeWidget() const;
    UserInfoDialog *userInfoDialog() const;
    QList<MeetingInfo> meetingInfos() const { return m_meetingInfos; }
    bool quitOnClose() const { return m_quitOnClose; }
    bool isJoinPending() const { return m_joins.isPending() || !m_prompt.isNull(); }

signals:
    void sigLogout();
    void sigJoin(QString roomNum, QString displayName, QString password, TmRunTimeEnv env,
                 quint64 ticket);
    void sigGetUserInfo();
    void sigGetMeetings();
    void sigArrangeMeeting(MeetingInfo meeting);

public slots:
    void deleteArrangeWidget();
    void DeleteUserInfoDialog();
    void ArrangeMeeting();
    void Slot_ArrangeCompleted(MeetingInfo info);
    void QpenFloatUserInfoWidget();
    void SlotJoinMeeting();
    void onJoinRet(uint32_t code, quint64 ticket);
    // The user asks to log out (the user popup).
    void logOut();
    void onLogOutRet(uint32_t code);
    void slotUserRet(uint32_t code, TmUser user);
    void showPasswordProp(QString roomNum, QString displayName);
    void onMeetingsRet(uint32_t code, QList<MeetingInfo> meetings);
    void onArrangeMeetingRet(uint32_t code);
    void onNetWorkErr(uint32_t code, const QString &errors);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm(QWidget *central);
    // Brings the open meeting window to the front; false when there is none.
    bool raiseOpenMeeting();
    QString accountDisplayName() const;
    void askForUser();
    void startJoin(const QString &roomNum, const QString &displayName);
    // A start link given to the program, once per run, as the start window
    // takes it when no saved sign-in brings the user here.
    void takeStartLink();
    void joinFromLink();
    void onJoinSucceeded();
    void onPromptJoinSent(quint64 ticket);
    // No other main window is on the screen.
    bool isLastWindow() const;
    void showError(uint32_t code);
    void warn(const QString &title, const QString &text);

    bool m_quitOnClose = true;
    // A log-out is under way: no join starts from this page any more.
    bool m_loggingOut = false;
    QWidget *m_titleWidget = nullptr;
    QLabel *m_softIcon = nullptr;
    QWidget *m_selfInfo = nullptr;
    QPushButton *m_infoIconBtn = nullptr;
    QPushButton *m_nameBtn = nullptr;
    QPushButton *m_dropDownBtn = nullptr;
    QWidget *m_systemFunc = nullptr;
    QPushButton *m_miniBtn = nullptr;
    QPushButton *m_maxBtn = nullptr;
    QPushButton *m_closeBtn = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    CustomComboBox *m_conferenceList = nullptr;
    QPushButton *m_joinBtn = nullptr;
    QPushButton *m_arrangeBtn = nullptr;
    QWidget *m_meetingInfoWidget = nullptr;
    // A top-level window that also deletes itself when the window system
    // closes it: held by a guard.
    QPointer<ConferenceArrangementWidget> m_arrangeWidget;
    // Deletes itself when the window system closes it.
    QPointer<UserInfoDialog> m_userInfoDialog;
    QList<MeetingInfo> m_meetingInfos;
    // The meeting sent to the server, listed once it is accepted.
    bool m_arrangeSent = false;
    MeetingInfo m_arrangeInfo;
    bool m_meetingsLoaded = false;
    QString m_roomNum;
    QString m_displayName;
    // Only answers to joins started here (or by the prompt it opened) count:
    // the room service also reports rejoins and other pages' joins.
    PendingJoins m_joins;
    QPointer<RoomPasswordProp> m_prompt;
    QString m_linkRoom; // cleaned
    QString m_linkName;
    QString m_linkPassword;
    bool m_linkJoinWaiting = false; // for the account's name
    // A room typed and joined before the account's name was known: the join
    // goes once the account's record brings the name.
    QString m_typedJoinWaiting;
    // A request for the account's record is on its way.
    bool m_userAsked = false;
    bool m_joinFromLink = false;
    LongMeetingView *m_longMeetingView = nullptr;
    ShortMeetingView *m_shortMeetingView = nullptr;
    QWidget *m_listContainer = nullptr;
    TmUser m_user;
    // m_user holds the account's record (a successful answer came).
    bool m_userKnown = false;
};
