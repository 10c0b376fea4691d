#pragma once

#include "services/speaker.h"
#include "widgets/widget.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>

class QAction;
class QAgoraSDKSignal;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QToolButton;

// The floating share bar: while the own screen is shared it stands at the top
// edge of the primary screen in place of the meeting window, with microphone
// and camera (and their device menus), the participant list, "Share" (a new
// target), stop-share and record, and a tip strip with the room number or the
// countdown of the speaker's time. Its upper panel slides up out of sight
// when the pointer leaves and comes back when it enters.
//
// The meeting window makes it (as its parent), connects its signals and
// deletes it when the share ends. The bar reaches the engine, the controller
// and the recording permission through AppContext, and the services through
// the kernel's registry (getters only).
class FloatEdgeShareOpWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 115;
    static constexpr int kPanelHeight = 80;
    static constexpr int kTipX = 67;
    static constexpr int kTipY = 80;
    static constexpr int kTipWidth = 286;
    static constexpr int kTipHeight = 35;
    static constexpr int kButtonWidth = 80;
    static constexpr int kButtonHeight = 60;
    static constexpr int kArrowWidth = 19;
    static constexpr int kMediaIconSize = 24;
    static constexpr int kArrowIconSize = 12;
    static constexpr int kOperationIconSize = 28;
    static constexpr int kCountdownMs = 1000;
    static constexpr int kBlinkMs = 500;
    static constexpr int kHideMs = 500;
    static constexpr int kFirstHideMs = 1500;
    static constexpr int kSlideMs = 500;
    // The device menus open with their bottom this far above the arrow button.
    static constexpr int kMenuGap = 15;
    static constexpr int kMenuHeaderMargin = 10;

    // The "type" of a device menu entry.
    enum MenuEntry {
        MenuHeader = 0,
        MenuCamera = 1,
        MenuMicrophone = 2,
        MenuSpeaker = 3,
        MenuVideoSettings = 5,
        MenuAudioSettings = 6,
    };

    explicit FloatEdgeShareOpWidget(QWidget *parent = nullptr);
    ~FloatEdgeShareOpWidget() override;

    // Refresh the buttons from the engine's mute flags and announce the state
    // (true: the device is on).
    void updateAudioButton();
    void updateVideoButton();

    // The device menus as the arrow buttons open them; each call builds a new
    // menu owned by the bar.
    QMenu *buildAudioMenu();
    QMenu *buildVideoMenu();

    // For tests and logs.
    uint32_t shareSecondsLeft() const { return m_shareSecondsLeft; }
    QTimer *countdownTimer() const { return m_countdownTimer; }
    QTimer *blinkTimer() const { return m_blinkTimer; }
    bool isPanelHidden() const { return m_panelHidden; }
    QWidget *panel() const { return m_panel; }
    QWidget *tipStrip() const { return m_tipStrip; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QToolButton *audioButton() const { return m_audioButton; }
    QToolButton *videoButton() const { return m_videoButton; }
    QPushButton *audioMenuButton() const { return m_audioMenuButton; }
    QPushButton *videoMenuButton() const { return m_videoMenuButton; }
    QToolButton *participantButton() const { return m_participantButton; }
    QToolButton *shareButton() const { return m_shareButton; }
    QToolButton *stopShareButton() const { return m_stopShareButton; }
    QToolButton *recordButton() const { return m_recordButton; }

public slots:
    void BtnAudioSettingModeChanged();
    void BtnVideoSettingModeChanged();
    void OnBtnAudioSettingBtnClicked();
    void OnBtnVideoSettingBtnClicked();
    // A device menu entry was chosen (its "type" and "deviceId" say which).
    void OnMenuOpeartion(QAction *action);
    void soundLevelUpdate(uint32_t uid, float level);
    void shareCountdown(Speaker speaker);
    void countdownLabelChanged();
    void OnHiddenTimerTimeOut();

signals:
    void sigMySelfAudioStatusChange(bool enabled);
    void sigMySelfVideoStatusChange(bool enabled);
    void sigshowParticipantWidget();
    void sigshowMediaSettingWidget(QString panelId);
    void sigShareTimeOut();
    // No control of the bar emits it; the meeting window connects it.
    void sigshowChatMessageWidget();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cutToPanels();
    void buildForm();
    void retranslateUi();
    void doDpiSize();
    void initState();
    void placeOnScreen();
    void setMode(QWidget *button, bool open);
    void startSlide(const QRect &from, const QRect &to, int durationMs);
    void openMenu(QMenu *menu, QWidget *anchor);
    void addHeader(QMenu *menu, const QString &text);
    QAction *addDevice(QMenu *menu, const QString &name, const QString &id, MenuEntry type,
                       bool current);
    void addSetting(QMenu *menu, const QString &text, MenuEntry type);
    static QAgoraSDKSignal *engine();

    QWidget *m_panel = nullptr;
    QToolButton *m_audioButton = nullptr;
    QPushButton *m_audioMenuButton = nullptr;
    QToolButton *m_videoButton = nullptr;
    QPushButton *m_videoMenuButton = nullptr;
    QToolButton *m_participantButton = nullptr;
    QToolButton *m_shareButton = nullptr;
    QWidget *m_tipStrip = nullptr;
    QWidget *m_tipLeft = nullptr;
    QLabel *m_tipLabel = nullptr;
    QToolButton *m_stopShareButton = nullptr;
    QToolButton *m_recordButton = nullptr;

    uint32_t m_shareSecondsLeft = 0;
    QTimer *m_countdownTimer = nullptr;
    QTimer *m_blinkTimer = nullptr;
    QTimer m_hideTimer;
    bool m_panelHidden = false;
    QPropertyAnimation *m_slideAnimation = nullptr;
    QPoint m_pressPosition;
    quint64 m_windowId = 0;
    QString m_roomNumber;
};
