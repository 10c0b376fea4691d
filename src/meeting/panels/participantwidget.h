#pragma once

#include "services/peerinfo.h"
#include "widgets/widget.h"

#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The participant panel of the meeting window: one row per participant of the
// room, the own user first, kept in step with the room service and with the
// microphone, camera and share states that the meeting window reports. This
// panel carries the titled list with its window menu; a row is the
// participant's name, with the states in the item roles.
class ParticipantWidget : public Widget
{
    Q_OBJECT

public:
    // Column 0 item roles of a participant row.
    static constexpr int kRoleId = 256;
    static constexpr int kRoleRole = 257;
    static constexpr int kRoleMicrophone = 258;
    static constexpr int kRoleCamera = 259;
    static constexpr int kRoleSharing = 260;
    static constexpr int kRoleAdded = 261;

    static constexpr int kDesignWidth = 280;
    static constexpr int kTitleHeight = 36;
    static constexpr int kTitleButtonSize = 16;
    static constexpr int kMenuWidth = 120;

    explicit ParticipantWidget(QWidget *parent = nullptr);
    ~ParticipantWidget() override;

    void setFloatMode(bool floating) override;
    bool isFloatMode() const { return m_floatMode; }

    QTreeWidget *tree() const { return m_tree; }
    QLabel *titleLabel() const { return m_title; }
    // The first row of that participant, or null.
    QTreeWidgetItem *itemOf(uint32_t peerId) const;
    // The window menu as it opens now (tests trigger its action).
    QMenu *buildWindowMenu();

signals:
    void sigWidgetClose(ParticipantWidget *participantWidget);
    void sigLiftScreenShare();

public slots:
    void OnAudioStreamStatusChange(QString streamId, bool enabled);
    void OnVideoStreamStatusChange(QString streamId, bool enabled);
    void OnShareStatusUpdate(bool shareEnabled);
    void participanWidgetSettingShow();
    void OnParticipantWidgetSettingMenu(QAction *action);

private:
    void addUserItem(const PeerInfo &peer);
    void removeUserItem(uint32_t peerId);
    void onPeerUpdate(const PeerInfo &peer);
    void refreshCount();
    void setRoleOfOwner(const QString &streamId, int role, bool value);

    QToolButton *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_closeButton = nullptr;
    QTreeWidget *m_tree = nullptr;
    bool m_floatMode = false;
};
