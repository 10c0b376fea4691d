#pragma once

#include "config/layoutstyles.h"
#include "services/room.h"
#include "widgets/widget.h"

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
// camera switches, the participant, chat and share buttons, the layout button
// with its menu and the quit button. What concerns the meeting window it
// reports as signals; what concerns the services it sends itself.
class FloatOperationWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 1078;
    static constexpr int kDesignHeight = 54;
    // Narrower than this (times the scale) the middle buttons give way.
    static constexpr int kWideWidth = 800;
    static constexpr int kMenuGap = 15;

    // The form; object names are what the style sheet addresses.
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widget_func = nullptr;
        QHBoxLayout *horizontalLayout_5 = nullptr;
        QWidget *widget_media_setting = nullptr;
        QHBoxLayout *horizontalLayout_4 = nullptr;
        QToolButton *btn_audio_setting = nullptr;
        QToolButton *btn_video_setting = nullptr;
        QFrame *line_1 = nullptr;
        QWidget *widget_operation = nullptr;
        QHBoxLayout *horizontalLayout_operation = nullptr;
        ParticipantButton *btn_participant = nullptr;
        ChatButton *btn_chat = nullptr;
        QToolButton *btn_share_screen = nullptr;
        QToolButton *btn_schedule = nullptr;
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

    // The menus as they would open now (built anew each time; tests read them).
    QMenu *buildLayoutMenu();
    QMenu *buildQuitMenu();

signals:
    void sigshowChatMessageWidget();
    void sigshowParticipantWidget();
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
    void OnBtnInterfaceLayoutBtnClicked();
    void OnBtnQuitBtnClicked();
    void BtnAudioSettingModeChanged();
    void BtnVideoSettingModeChanged();
    // The one handler of the menus' actions, by their "type".
    void OnMenuOpeartion(QAction *action);
    void BtnLayoutShowIcon(int type);
    // The agenda: the schedule button asks whether the room has one and opens
    // it; the check shows the button only for rooms that have one. Both
    // answers come through the same signal, told apart by the two flags.
    void changeAgendaShow();
    void requestPeriods();
    void OpenAgendaWidget(bool hasPeriods);
    void isHideBtnAgenda(bool hasPeriods);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupForm();
    void applyDpiScale();
    void onRoomUpdate(const Room &room);
    QMenu *newMenu(const QString &name);
    QWidget *menuItemWidget(const QString &text, const QString &icon, bool selected);
    static void restyle(QWidget *widget, bool open);
    void checkAgendaButton();

    Form m_form;
    PositionStyle m_layoutStyle = FloatTop;
    bool m_shareEnabled = true;
    bool m_agendaRequested = false;
    bool m_scheduleCheckPending = false;
};
