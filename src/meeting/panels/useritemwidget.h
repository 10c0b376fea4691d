#pragma once

#include "services/peerinfo.h"
#include "widgets/widget.h"

#include <cstdint>

class IRoomService;
class QAction;
class QLabel;
class QMenu;
class QPushButton;

// One row of the participant list: the name with the host or co-host mark and
// the share, camera and microphone states with the live sound level. For the
// host and co-hosts a hover bar offers a mute button and a menu of actions on
// the participant, which go to the admin service, into signalling messages or
// into the kick-out question.
class UserItemWidget : public Widget
{
    Q_OBJECT

public:
    // The "type" of each menu action.
    enum MenuType {
        TypeRename = 0,
        TypeToggleCamera = 1,
        TypeRequireCamera = 2,
        TypeShare = 3,
        TypeKickOut = 4,
        TypeWords = 5,
        TypeCoHost = 7,
        TypeSetHost = 8,
        TypeKillProcess = 9,
        TypeStandardVideo = 10,
        TypeHighVideo = 11,
        TypeEnableMicrophone = 12,
        TypeSendLogs = 13,
        TypeRecord = 14,
        TypeLive = 15,
    };

    static constexpr int kRowHeight = 70;
    static constexpr int kStatusSize = 16;
    static constexpr int kHoverBarWidth = 260;
    static constexpr int kHoverBarHeight = 22;
    static constexpr int kHoverButtonHeight = 20;
    static constexpr int kMenuWidth = 140;
    static constexpr uint32_t kClarityStandard = 1;
    static constexpr uint32_t kClarityHigh = 3;

    explicit UserItemWidget(QWidget *parent = nullptr);

    void setPeerInfo(const PeerInfo &peer);
    void setAudioStatus(const QString &picture, bool on);
    void setVideoStatus(const QString &picture, bool on);
    void setAudioMuted(bool muted);
    void setSoundLevel(float level);

    // The sound-level picture for a level from 0 to 100.
    static QString soundLevelPicture(float level);
    // The debate role kept in a participant's application data, 0 when absent.
    static int debateRoleOf(const QString &appData);
    // The application data with its debate role replaced; other keys stay.
    static QString withDebateRole(const QString &appData, int role);

    const PeerInfo &peer() const { return m_peer; }
    bool audioOn() const { return m_audioOn; }
    bool cameraOn() const { return m_cameraOn; }
    bool recAllowed() const { return m_recAllowed; }
    bool liveAllowed() const { return m_liveAllowed; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *shareLabel() const { return m_shareLabel; }
    QLabel *cameraLabel() const { return m_cameraLabel; }
    QLabel *audioLabel() const { return m_audioLabel; }
    QString audioPicture() const { return m_audioPicture; }
    QString cameraPicture() const { return m_cameraPicture; }
    QString sharePicture() const { return m_sharePicture; }
    QWidget *hoverBar() const { return m_hoverBar; }
    QPushButton *muteButton() const { return m_muteButton; }
    QPushButton *moreButton() const { return m_moreButton; }

    // The per-user menu as it opens now; the caller runs and deletes it.
    QMenu *buildMoreMenu();

signals:
    void sigPeerEnableSpeak(uint32_t peerId, bool allow);
    void sigPeerEnableWords(uint32_t peerId, bool allow);
    void sigPeerEnableShare(uint32_t peerId, bool allow);
    void sigPeerEnableCamera(uint32_t peerId, bool on);
    void sigPeerRename(uint32_t peerId, QString name);
    void sigBecomeCoHost(bool raise, uint32_t peerId);
    void sigBecomeHost(uint32_t peerId);
    void sigRequireCamera(uint32_t peerId);
    void sigRequireMicrophone(uint32_t peerId);
    void sigSetPeerAppData(uint32_t peerId, QString appData);
    void sigSetVideoClarity(uint32_t peerId, uint32_t clarity);

public slots:
    void OnShareStatusChange(bool sharing);
    void userEnableSpeak();
    void userEnableCamera();
    void OnMoreSettingBtnClicked();
    void OnParticipantSettingMenu(QAction *action);
    void OnParticipantSettingArgueRole(QAction *action);
    void OnRequireCamera();
    void OnRequireMicrophone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showName();
    void fitName();
    void createHoverBar();
    int ownRole() const;
    uint32_t ownId() const;
    void setPicture(QLabel *label, QString &kept, const QString &picture);
    QAction *addMenuAction(QMenu *menu, const QString &text, int type);

    QLabel *m_nameLabel = nullptr;
    // The role's mark after the name, and whether a name was set at all.
    QString m_roleMark;
    bool m_nameShown = false;
    QLabel *m_shareLabel = nullptr;
    QLabel *m_cameraLabel = nullptr;
    QLabel *m_audioLabel = nullptr;
    QString m_sharePicture;
    QString m_cameraPicture;
    QString m_audioPicture;
    bool m_cameraOn = true;
    bool m_audioOn = true;
    bool m_levelMuted = false;
    PeerInfo m_peer;
    bool m_recAllowed = false;
    bool m_liveAllowed = false;
    IRoomService *m_roomService = nullptr;
    QWidget *m_hoverBar = nullptr;
    QPushButton *m_muteButton = nullptr;
    QPushButton *m_moreButton = nullptr;
};
