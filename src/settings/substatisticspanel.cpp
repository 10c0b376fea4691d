/*
 * Shows live stream statistics in a video and an audio table, one row per stream id. An engine
 * record arrives in a handler, which finds or appends the stream's row and lets updateRow
 * overwrite its cells; OnUserOffline takes the row away. The id stored under kUidRole in the first
 * cell is the key that ties these steps together. The constructor's order matters: the views come
 * first, then the models, then the headings, and the engine is connected last.
 */
#include "substatisticspanel.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "services/imediaservice.h"
#include "services/iroomservice.h"
#include "widgets/appcontext.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

// May be null; callers then do without peer names or fall back to the engine's id.
IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

QAgoraSDKSignal *engineBridge()
{
    AppContext *context = AppContext::instance();
    return context ? context->agoraSDKSignal() : nullptr;
}

QStandardItem *cell(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setEnabled(false);
    item->setSelectable(false);
    return item;
}

QString resolution(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

// Fills columns for which a handler has no figure, such as loss and delay on the sending rows.
const QString kNoValue = QStringLiteral("*");
const QString kAudioResolution = QStringLiteral("---P");

} // namespace

SubStatisticsPanel::SubStatisticsPanel(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    setupForm();
    m_videoModel = new QStandardItemModel(0, kColumnCount, this);
    m_audioModel = new QStandardItemModel(0, kColumnCount, this);
    setupTable(m_form.statisticsVideoTableView, m_videoModel);
    setupTable(m_form.statisticsAudioTableView, m_audioModel);
    retranslateForm();

    // The engine reports from its own threads: the automatic connections
    // queue the records to this page's thread.
    if (QAgoraSDKSignal *bridge = engineBridge()) {
        connect(bridge, &QAgoraSDKSignal::sigLocalVideoState, this,
                &SubStatisticsPanel::publishVideoStateHandle);
        connect(bridge, &QAgoraSDKSignal::sigRemoteVideoState, this,
                &SubStatisticsPanel::playVideoStateHandle);
        connect(bridge, &QAgoraSDKSignal::sigLocalAudioState, this,
                &SubStatisticsPanel::publishAudioStateHandle);
        connect(bridge, &QAgoraSDKSignal::sigRemoteAudioState, this,
                &SubStatisticsPanel::playAudioStateHandle);
        connect(bridge, &QAgoraSDKSignal::sigUserOffline, this, &SubStatisticsPanel::OnUserOffline);
    }
}

QString SubStatisticsPanel::panelName() const
{
    return QStringLiteral("statisticsPanel");
}

QString SubStatisticsPanel::panelTitle() const
{
    return tr("Statistics");
}

void SubStatisticsPanel::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubStatisticsPanel"));
    f.horizontalLayout = new QHBoxLayout(this);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    f.horizontalLayout->setContentsMargins(11, 11, 11, 11);

    f.tabWidget = new QTabWidget(this);
    f.tabWidget->setObjectName(QStringLiteral("tabWidget"));
    f.tabWidget->setTabPosition(QTabWidget::North);

    // Made without a parent because addTab below takes the page over. The tab titles stay empty
    // until retranslateForm.
    f.video = new QWidget();
    f.video->setObjectName(QStringLiteral("video"));
    f.verticalLayout_2 = new QVBoxLayout(f.video);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.statisticsVideoTableView = new QTableView(f.video);
    f.statisticsVideoTableView->setObjectName(QStringLiteral("statisticsVideoTableView"));
    f.verticalLayout_2->addWidget(f.statisticsVideoTableView);
    f.tabWidget->addTab(f.video, QString());

    f.audio = new QWidget();
    f.audio->setObjectName(QStringLiteral("audio"));
    f.verticalLayout = new QVBoxLayout(f.audio);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.statisticsAudioTableView = new QTableView(f.audio);
    f.statisticsAudioTableView->setObjectName(QStringLiteral("statisticsAudioTableView"));
    f.verticalLayout->addWidget(f.statisticsAudioTableView);
    f.tabWidget->addTab(f.audio, QString());

    f.horizontalLayout->addWidget(f.tabWidget);
    f.tabWidget->setCurrentIndex(0);
}

void SubStatisticsPanel::setupTable(QTableView *table, QStandardItemModel *model)
{
    table->setShowGrid(true);
    table->setSortingEnabled(false);
    table->setModel(model);

    QHeaderView *header = table->horizontalHeader();
    header->setMinimumSectionSize(kMinimumColumnWidth);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Column 2 holds the resolution and fits its text while the others share the rest. The model
    // has to be set before this, since the header has no section 2 without it.
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Seven columns share the page's width: a heading that does not fit on
    // one line wraps, and the header grows to hold it.
    header->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    connect(header, &QHeaderView::sectionResized, this, [header] { fitHeaderHeight(header); });

    const int rowHeight = int(std::floor(kRowHeight * dpiScale()));
    QHeaderView *rows = table->verticalHeader();
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
}

// Sets the header's minimum height to the tallest wrapped heading plus a margin above and below.
// With a margin of 4, a section 100 wide leaves 92 for text; a heading that wraps there to a
// height of 32 gives 32 + 8 = 40.
void SubStatisticsPanel::fitHeaderHeight(QHeaderView *header)
{
    QAbstractItemModel *model = header->model();
    if (!model) {
        return;
    }
    // Applies the style first, as it may change the font measured next.
    header->ensurePolished();
    const QFontMetrics metrics = header->fontMetrics();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int height = metrics.height();
    for (int section = 0; section < header->count(); ++section) {
        const QString text = model->headerData(section, Qt::Horizontal).toString();
        // The width stays at least 1 even for a section narrower than its margins, and the height
        // of 65536 leaves ample room for wrapped lines.
        const QRect room(0, 0, qMax(1, header->sectionSize(section) - 2 * margin), 1 << 16);
        height = qMax(height, metrics.boundingRect(room, Qt::TextWordWrap, text).height());
    }
    header->setMinimumHeight(height + 2 * margin);
}

void SubStatisticsPanel::retranslateForm()
{
    setWindowTitle(tr("StatisticsPanel"));
    m_form.tabWidget->setTabText(m_form.tabWidget->indexOf(m_form.video), tr("video"));
    m_form.tabWidget->setTabText(m_form.tabWidget->indexOf(m_form.audio), tr("audio"));
    // The order fixes the meaning of the columns: the lists given to updateRow follow it from
    // StreamChannel on, because column 0 holds the name.
    const QStringList headers = {tr("StreamName"),          tr("StreamChannel"),
                                 tr("Resolution"),          tr("Frame rate(f/s)"),
                                 tr("Bit rate(kb/s)"),      tr("Packet loss rate(%)"),
                                 tr("Delay(ms)")};
    m_videoModel->setHorizontalHeaderLabels(headers);
    m_audioModel->setHorizontalHeaderLabels(headers);
    for (QTableView *table : {m_form.statisticsVideoTableView, m_form.statisticsAudioTableView}) {
        // New texts can wrap differently although no column changed its width, so sectionResized
        // cannot be relied on here.
        fitHeaderHeight(table->horizontalHeader());
    }
}

void SubStatisticsPanel::changeEvent(QEvent *event)
{
    // The form exists before the models do; without this test an early language change would reach
    // null models.
    if (event->type() == QEvent::LanguageChange && m_videoModel) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}

// Finds the participant behind a stream id; 0 means none. With 7 as the sole peer, id 7 and id
// offset + 7 both give 7, and other ids give 0.
uint32_t SubStatisticsPanel::ownerOf(uint32_t uid, const QMap<uint32_t, PeerInfo> &peers)
{
    if (peers.contains(uid)) {
        return uid;
    }
    // A share is published under its owner's id plus the offset; stream ids
    // are never searched for the decimal id, so 12 and 1012 stay apart.
    constexpr uint32_t offset = IMediaService::kShareUidOffset;
    // The ids are unsigned, so subtracting the offset from a smaller id would wrap round to a huge
    // number.
    if (uid > offset && peers.contains(uid - offset)) {
        return uid - offset;
    }
    return 0;
}

// Returns the row of a stream, appending one when none has its id. The id compared is the stream's
// own and not its owner's, so a participant's own stream and share get separate rows under the
// same name. The name is looked up when the row is made and not refreshed by later reports.
int SubStatisticsPanel::findOrAddRow(QStandardItemModel *model, uint32_t uid, const char *lookup)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *item = model->item(row, 0);
        if (item && item->data(kUidRole).toUInt() == uid) {
            return row;
        }
    }

    IRoomService *room = roomService();
    const QMap<uint32_t, PeerInfo> peers = room ? room->getPeers() : QMap<uint32_t, PeerInfo>();
    const uint32_t owner = ownerOf(uid, peers);
    QString name;
    if (owner != 0) {
        name = peers.value(owner).displayname;
    } else {
        // The row is added with an empty name all the same, so the next report finds it and does
        // not warn again.
        qWarning("SubStatisticsPanel::%s::could not find peerInfo %u", lookup, uid);
    }

    QList<QStandardItem *> cells;
    cells.append(cell(name));
    cells.first()->setData(uid, kUidRole);
    // updateRow dereferences the items of these columns, so they must exist even while empty.
    for (int column = 1; column < kColumnCount; ++column) {
        cells.append(cell(QString()));
    }
    const int row = model->rowCount();
    model->appendRow(cells);
    return row;
}

int SubStatisticsPanel::checkVideoItemIndex(uint32_t uid)
{
    return findOrAddRow(m_videoModel, uid, "checkVideoItemIndex");
}

int SubStatisticsPanel::checkAudioItemIndex(uint32_t uid)
{
    return findOrAddRow(m_audioModel, uid, "checkAudioItemIndex");
}

// The room's current peer comes first, then the engine's id; with neither the result is 0. Local
// records are filed under this id, since their handlers take none from the record.
uint32_t SubStatisticsPanel::ownId() const
{
    IRoomService *room = roomService();
    if (room) {
        return room->getCurrentPeer().id;
    }
    QAgoraSDKSignal *bridge = engineBridge();
    return bridge ? bridge->uid() : 0;
}

// Column 0 keeps the name and gets just the time stamp, so cells.at(0) lands in column 1. A list
// shorter than the remaining columns leaves the rest as they were.
void SubStatisticsPanel::updateRow(QStandardItemModel *model, int row, const QStringList &cells)
{
    if (row < 0 || row >= model->rowCount()) {
        return;
    }
    model->item(row, 0)->setData(QDateTime::currentDateTime(), kUpdatedRole);
    for (int column = 1; column < kColumnCount && column <= cells.size(); ++column) {
        model->item(row, column)->setText(cells.at(column - 1));
    }
    model->setSortRole(kUpdatedRole);
}

void SubStatisticsPanel::publishVideoStateHandle(agora::rtc::LocalVideoStats stats)
{
    const int row = checkVideoItemIndex(ownId());
    updateRow(m_videoModel, row,
              {tr("Video sending"), resolution(stats.encodedFrameWidth, stats.encodedFrameHeight),
               QString::number(stats.sentFrameRate), QString::number(stats.sentBitrate), kNoValue,
               kNoValue});
}

void SubStatisticsPanel::playVideoStateHandle(agora::rtc::RemoteVideoStats stats)
{
    const int row = checkVideoItemIndex(stats.uid);
    updateRow(m_videoModel, row,
              {tr("Video receiving"), resolution(stats.width, stats.height),
               QString::number(stats.decoderOutputFrameRate),
               QString::number(stats.receivedBitrate), QString::number(stats.packetLossRate),
               QString::number(stats.delay)});
}

// Audio has no picture size or frame rate, so fixed texts keep the cells aligned with the headings
// shared by both tables.
void SubStatisticsPanel::publishAudioStateHandle(agora::rtc::LocalAudioStats stats)
{
    const int row = checkAudioItemIndex(ownId());
    updateRow(m_audioModel, row,
              {tr("Audio Sending"), kAudioResolution, kNoValue, QString::number(stats.sentBitrate),
               kNoValue, kNoValue});
}

void SubStatisticsPanel::playAudioStateHandle(agora::rtc::RemoteAudioStats stats)
{
    const int row = checkAudioItemIndex(stats.uid);
    updateRow(m_audioModel, row,
              {tr("Audio receiving"), kAudioResolution, kNoValue,
               QString::number(stats.receivedBitrate), QString::number(stats.audioLossRate),
               QString::number(stats.networkTransportDelay)});
}

// Drops the stream from both tables; an id without a row is ignored. Rows below move up: with ids
// 5, 7 and 9, removing 7 puts 9 in row 1, so a row number must not be kept from one record to the
// next.
void SubStatisticsPanel::OnUserOffline(uint32_t uid)
{
    for (QStandardItemModel *model : {m_audioModel, m_videoModel}) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QStandardItem *item = model->item(row, 0);
            if (item && item->data(kUidRole).toUInt() == uid) {
                model->removeRow(row);
                // findOrAddRow keeps at most one row per id, so the search in this table can end
                // here.
                break;
            }
        }
    }
}
