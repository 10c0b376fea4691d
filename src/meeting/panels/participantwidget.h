#pragma once

#include "services/peerinfo.h"
#include "widgets/widget.h"

#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>

class MessageHandleWidget;
class ParticipanSettingWidget;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class TreeWidget;
class UserItemWidget;

// The participant panel of the meeting window: one row per participant of the
// room, the own user first, kept in step with the room service and with the
// microphone, camera, share and speaking states. Its bottom bar and settings
// menu carry the host's actions on the whole room; each row carries the
// actions on one participant.
class ParticipantWidget : public Widget
{
    Q_OBJECT

public:
    // The "type" of the settings menu's actions.
    enum MenuType {
        TypeRename = 0,
        TypeBecomeHost = 1,
        TypeLock = 2,
        TypeLiftAllSounds = 3,
        TypeLiftAllBans = 4,
        TypeLiftScreenShare = 6,
        TypeLayoutFollow = 7,
        TypeBecomeCoHost = 8,
        TypeLiftHides = 9,
    };

    static constexpr int kDesignWidth = 280;
    static constexpr int kTitleHeight = 36;
    static constexpr int kTitleButtonSize = 16;
    static constexpr int kBottomHeight = 40;
    static constexpr int kBottomButtonHeight = 30;
    static constexpr int kWindowMenuWidth = 120;
    static constexpr int kSettingsMenuWidth = 180;

    // The modal lock question; returns 1 when accepted. Null: the question dialog.
    using ConfirmFunction = std::function<int(const QString &title, const QString &text)>;
    static void setConfirmFunction(const ConfirmFunction &confirm);

    explicit ParticipantWidget(QWidget *parent = nullptr);
    ~ParticipantWidget() override;

    void setFloatMode(bool floating) override;
    bool isFloatMode() const { return m_floatMode; }

    TreeWidget *tree() const { return m_tree; }
    QLabel *titleLabel() const { return m_title; }
    QPushButton *allCanSpeakButton() const { return m_allCanSpeak; }
    QPushButton *allCanWordsButton() const { return m_allCanWords; }
    QPushButton *settingsButton() const { return m_settings; }
    QToolButton *menuButton() const { return m_menuButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    // The first row of that participant, or null.
    QTreeWidgetItem *itemOf(uint32_t peerId) const;
    UserItemWidget *rowOf(uint32_t peerId) const;
    // The participant ids from the top of the list down.
    QList<uint32_t> order() const;

    // The open lock question, if any.
    MessageHandleWidget *lockQuestion() const;

    // The menus as they open now; the caller runs and deletes them.
    QMenu *buildWindowMenu();
    QMenu *buildSettingsMenu();

    void OnAllNotCanSpeak();
    void OnAllNotCanWords();

signals:
    void sigWidgetClose(ParticipantWidget *participantWidget);
    void sigPeersMicManage(bool allowed);
    void sigPeersWordsManage(bool allowed);
    void sigMeetingLock(bool canJoin);
    void sigIsLayoutFollow(bool isLayoutFollow);
    void sigLiftScreenShare();

public slots:
    void OnAudioStreamStatusChange(QString streamId, bool enabled);
    void OnVideoStreamStatusChange(QString streamId, bool enabled);
    void OnShareStatusUpdate(bool shareEnabled);
    void OnSortListAfterUpdated();
    void peerRename(uint32_t peerId, QString name);
    void participanWidgetSettingShow();
    void OnParticipantWidgetSettingMenu(QAction *action);
    void participantSettingsShow();
    void OnParticipantMenu(QAction *action);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildForm();
    void retranslate();
    void addUserItem(const PeerInfo &peer);
    void removeUserItem(uint32_t peerId);
    void OnPeerUpdate(const PeerInfo &peer);
    void refreshCount();
    void onSoundLevel(uint32_t uid, float level);
    // Rows of the stream's owner.
    QList<QTreeWidgetItem *> itemsOfStream(const QString &streamId) const;
    void openRoleDialog(int mode);
    // Shows the rename or code dialog over the window the panel is in.
    void showSettingDialog(ParticipanSettingWidget *dialog);
    QMenu *newMenu(const QString &objectName, int width);
    // The lock question; a yes emits sigMeetingLock(canJoin) later.
    void askToLock(const QString &title, const QString &text, bool canJoin);

    QToolButton *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_closeButton = nullptr;
    TreeWidget *m_tree = nullptr;
    QPushButton *m_allCanSpeak = nullptr;
    QPushButton *m_allCanWords = nullptr;
    QPushButton *m_settings = nullptr;
    bool m_floatMode = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPointer<MessageHandleWidget> m_lockQuestion;
};
