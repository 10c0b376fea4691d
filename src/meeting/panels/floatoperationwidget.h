#pragma once

#include "base/jsonutil.h"
#include "config/layoutstyles.h"
#include "services/peerinfo.h"
#include "services/room.h"
#include "widgets/widget.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class ChatButton;
class QAction;
class ParticipantButton;
class QFrame;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

// The bar along the bottom of the meeting window: the own microphone and
// camera switches with their device menus, the participant, chat, share,
// record, invite, schedule and live buttons, the layout button with its menu
// and the quit button. What concerns the meeting window it reports as
// signals; what concerns the services it sends itself. Whether the record and
// live buttons show follows the own role, the record flags and the host's
// "rec_permission" and "LiveUpdate" signalling.
class FloatOperationWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 1078;
    static constexpr int kDesignHeight = 54;
    // Narrower than this (times the scale) the middle buttons give way.
    static constexpr int kWideWidth = 800;
    static constexpr int kMenuGap = 15;

    // The menus' "type" property, read by OnMenuOpeartion.
    enum MenuType {
        MenuHeader = 0,
        MenuCamera = 1,
        MenuMicrophone = 2,
        MenuSpeaker = 3,
        MenuVideoSetting = 5,
        MenuAudioSetting = 6,
        MenuLayout = 7,
        MenuMeetingSetting = 9,
    };

    // What the toolbar opens beside itself, replaceable by tests.
    struct Environment
    {
        // Shows a menu at a global position. Null: QMenu::popup.
        std::function<void(QMenu *menu, const QPoint &globalPos)> showMenu;
        // A new invite dialog and a new agenda window (top-level, shown by the
        // toolbar). Null: the button that would open it stays hidden. The
        // invite dialog is InviteWidget unless replaced.
        std::function<QWidget *()> inviteWindow;
        std::function<QWidget *()> agendaWindow;
    };
    static Environment &environment();
    static void resetEnvironment();

    // The form; object names are what the style sheet addresses.
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widget_func = nullptr;
        QHBoxLayout *horizontalLayout_5 = nullptr;
        QWidget *widget_media_setting = nullptr;
        QHBoxLayout *horizontalLayout_4 = nullptr;
        QWidget *widget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QToolButton *btn_audio_setting = nullptr;
        QPushButton *btn_audio_setting_ext = nullptr;
        QWidget *widget_2 = nullptr;
        QHBoxLayout *horizontalLayout_3 = nullptr;
        QToolButton *btn_video_setting = nullptr;
        QPushButton *btn_video_setting_ext = nullptr;
        QFrame *line_1 = nullptr;
        QWidget *widget_operation = nullptr;
        QHBoxLayout *horizontalLayout_operation = nullptr;
        ParticipantButton *btn_participant = nullptr;
        ChatButton *btn_chat = nullptr;
        QToolButton *btn_share_screen = nullptr;
        QToolButton *btn_record = nullptr;
        QToolButton *btn_invite = nullptr;
        QToolButton *btn_schedule = nullptr;
        QToolButton *btn_live = nullptr;
        QFrame *line_2 = nullptr;
        QWidget *widget_layout_setting = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QSpacerItem *layoutSpacerLeft = nullptr;
        QToolButton *btn_layout = nullptr;
        QSpacerItem *layoutSpacerRight = nullptr;
        QFrame *line_3 = nullptr;
        QWidget *widget_quit_meeting = nullptr;
        QHBoxLayout *horizontalLayout_quit_meeting = nullptr;
        QPushButton *btn_quit_meeting = nullptr;
    };

    explicit FloatOperationWidget(QWidget *parent = nullptr);
    ~FloatOperationWidget() override;

    const Form &form() const { return m_form; }
    PositionStyle currentLayoutStyle() const { return m_layoutStyle; }
    bool isShareEnabled() const { return m_shareEnabled; }

    // Read the engine's mute flag, announce it and restyle the button.
    void updateAudioButtonState();
    void updateVideoButtonState();
    // Restyles both buttons from the engine's flags without announcing.
    void refreshMediaButtons();
    // Takes the room's layout; called once when the meeting starts.
    void syncLayoutStyle();
    void setButtonSpacing(int width);
    void setShareScreenEnabled(bool enabled);
    void addUnreadMessage();
    void resetUnreadMessages();
    // Asks whether the room has an agenda, to show or hide the schedule button.
    void checkAgendaButton();

    // The menus as they would open now (built anew each time).
    QMenu *buildAudioMenu();
    QMenu *buildVideoMenu();
    QMenu *buildLayoutMenu();
    QMenu *buildQuitMenu();
    // The icon of a sound level from 0 to 100.
    static QString soundLevelIcon(float level);

signals:
    void sigshowChatMessageWidget();
    void sigshowParticipantWidget();
    void sigshowMediaSettingWidget(QString panelId);
    void sigLayoutButtonGroupClicked(int id);
    void sigQuit();
    void sigMySelfAudioStatusChange(bool enabled);
    void sigMySelfVideoStatusChange(bool enabled);
    void sigRequestAgenda();
    void sigFollowLayoutSet(PositionStyle style);
    void sigDisableChangeLayoutPrompt();
    void sigEnableSharePrompt();
    void sigMouseHoverIn(bool hover);
    void sigReadyCloseMeeting();

public slots:
    void setFollowLayout(bool on);
    void changeAgendaShow();
    void OnBtnAudioSettingBtnClicked();
    void OnBtnVideoSettingBtnClicked();
    void OnBtnInterfaceLayoutBtnClicked();
    void OnBtnQuitBtnClicked();
    void BtnAudioSettingModeChanged();
    void BtnVideoSettingModeChanged();
    // The one handler of the menus' actions, by their "type".
    void OnMenuOpeartion(QAction *action);
    void invateWidget();
    void OpenAgendaWidget(bool hasPeriods);
    void isHideBtnAgenda(bool hasPeriods);
    void soundLevelUpdate(uint32_t uid, float level);
    void requestPeriods();
    void BtnLayoutShowIcon(int type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupForm();
    void applyDpiScale();
    void onRoomUpdate(const Room &room);
    void onPeerUpdate();
    void onSigling(const json &message);
    void applyRecordRule();
    void applyLiveRoleRule();
    // This user's live stream runs (its button reads "Stop live").
    static bool isStreamingLive();
    void fillAudioMenu(QMenu *menu);
    void fillVideoMenu(QMenu *menu);
    void showMenu(QMenu *menu, QWidget *anchor, const QPoint &at);
    QMenu *newMenu(const QString &name);
    QWidget *menuItemWidget(const QString &text, const QString &icon, bool selected);
    static void restyle(QToolButton *button, bool open, const QString &openIcon,
                        const QString &closeIcon);

    Form m_form;
    PositionStyle m_layoutStyle = FloatTop;
    bool m_agendaRequested = false;
    bool m_scheduleCheckPending = false;
    bool m_shareEnabled = true;
    // The device menus while they exist, refilled when a device comes or goes.
    QPointer<QMenu> m_audioMenu;
    QPointer<QMenu> m_videoMenu;
};
