#pragma once

#include "platform/rtc/rtcengine.h"
#include "services/peerinfo.h"
#include "settings/subsettingpanelbase.h"

#include <QMap>

#include <cstdint>

class QHBoxLayout;
class QHeaderView;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QVBoxLayout;

// The statistics page: while the dialog is open, one row per engine user and
// direction in two tables (video, audio) with the figures the engine reports.
// A row belongs to the participant who owns the uid: a participant's own id,
// or for a screen share the owner's id plus the share offset. A row goes when
// the engine reports its user offline.
class SubStatisticsPanel : public SubSettingPanelBase
{
    Q_OBJECT

public:
    static constexpr int kColumnCount = 7;
    static constexpr int kRowHeight = 49; // design size, times the DPI scale
    static constexpr int kMinimumColumnWidth = 75;
    static constexpr int kUidRole = Qt::UserRole + 1;
    static constexpr int kUpdatedRole = Qt::UserRole + 2;

    explicit SubStatisticsPanel(QWidget *parent = nullptr);

    QString panelName() const override;
    QString panelTitle() const override;

    QStandardItemModel *videoModel() const { return m_videoModel; }
    QStandardItemModel *audioModel() const { return m_audioModel; }

    // The row of a user, added when missing.
    int checkVideoItemIndex(uint32_t uid);
    int checkAudioItemIndex(uint32_t uid);

    // The participant a user id stands for: the peer of that id, or else the
    // owner of a screen share published under it; 0 when there is none.
    static uint32_t ownerOf(uint32_t uid, const QMap<uint32_t, PeerInfo> &peers);

public slots:
    void publishVideoStateHandle(agora::rtc::LocalVideoStats stats);
    void playVideoStateHandle(agora::rtc::RemoteVideoStats stats);
    void publishAudioStateHandle(agora::rtc::LocalAudioStats stats);
    void playAudioStateHandle(agora::rtc::RemoteAudioStats stats);
    void OnUserOffline(uint32_t uid);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form
    {
        QHBoxLayout *horizontalLayout = nullptr;
        QTabWidget *tabWidget = nullptr;
        QWidget *video = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QTableView *statisticsVideoTableView = nullptr;
        QWidget *audio = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QTableView *statisticsAudioTableView = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void setupTable(QTableView *table, QStandardItemModel *model);
    // As high as the longest heading needs, wrapped in its section.
    static void fitHeaderHeight(QHeaderView *header);
    int findOrAddRow(QStandardItemModel *model, uint32_t uid, const char *lookup);
    uint32_t ownId() const;
    // Writes columns 1 to 6 of the row and its update time.
    void updateRow(QStandardItemModel *model, int row, const QStringList &cells);

    Form m_form;
    QStandardItemModel *m_videoModel = nullptr;
    QStandardItemModel *m_audioModel = nullptr;
};
