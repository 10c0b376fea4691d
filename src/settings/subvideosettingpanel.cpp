/*
 * Connects the video controls to the settings model and, for the camera and the beauty effect, to
 * the engine as well. The constructor builds the form, loads the camera list and the stored
 * switches, and only then connects the controls, so loading triggers none of the handlers. After
 * that a user's change goes straight to the model or the engine. The engine and the room service
 * may both be absent; the page then still opens, with an empty camera list and the member role.
 * The preview is a separate widget that the destructor closes and deletes first.
 */
#include "subvideosettingpanel.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/cameradevicelist.h"
#include "media/previewwidget.h"
#include "media/qagorasdksignal.h"
#include "services/iroomservice.h"
#include "services/peerinfo.h"
#include "services/tmstreaminfo.h"
#include "widgets/appcontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

const char SubVideoSettingPanel::kPreviewStreamId[] = "my_published_preview";

namespace {

// May be null; the callers fall back to the member role or to id 0.
IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

// Rounds to the nearest pixel, halves away from zero: at a scale of 1.25 a width of 320 becomes
// 400, and a height of 30 gives 37.5 and so 38.
int rounded(int designSize)
{
    return int(std::lround(designSize * dpiScale()));
}

} // namespace

SubVideoSettingPanel::SubVideoSettingPanel(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    setupForm();
    doDpiSize();
    m_form.comboCamera->setView(new QListView(m_form.comboCamera));

    // Without an engine there is nothing to listen to, and the list stays as the call below leaves
    // it.
    if (QAgoraSDKSignal *bridge = engine()) {
        // Device news come from the engine's threads.
        connect(bridge, &QAgoraSDKSignal::sigCameraDeviceChanged, this,
                &SubVideoSettingPanel::fillCameraList, Qt::QueuedConnection);
    }
    fillCameraList();

    TmSettingsModel *model = settingsModel().data();
    // The boxes are set before their toggled signals are connected. In the other order, loading a
    // stored value would write it back, announce a change of hidden participants or apply the
    // beauty effect.
    m_form.checkHighQuality->setChecked(model->isHighQuality());
    m_form.checkStreamControl->setChecked(model->streamControl());
    m_form.checkMirror->setChecked(model->previewMirror());
    m_form.checkHideControl->setChecked(model->hideNoVideoPeers());
    m_form.checkBeauty->setChecked(model->enableBeautyEffect());

    connect(m_form.comboCamera, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SubVideoSettingPanel::onCameraChosen);
    connect(m_form.checkHighQuality, &QCheckBox::toggled, this,
            [this](bool on) { settingsModel()->setHighQuality(on); });
    connect(m_form.checkStreamControl, &QCheckBox::toggled, this,
            [this](bool on) { settingsModel()->setStreamControl(on); });
    connect(m_form.checkMirror, &QCheckBox::toggled, this,
            [this](bool on) { settingsModel()->setPreviewMirror(on); });
    connect(m_form.checkHideControl, &QCheckBox::toggled, this,
            &SubVideoSettingPanel::onHideNoVideoToggled);
    connect(m_form.checkBeauty, &QCheckBox::toggled, this, &SubVideoSettingPanel::onBeautyToggled);

    buildPreview();

    // Stream control is the host's choice; everyone else has it on.
    IRoomService *room = roomService();
    // Without a room service the user counts as a member, so the switch is hidden.
    const int role = room ? room->getCurrentPeer().role : PeerInfo::kRoleMember;
    if (role != PeerInfo::kRoleHost && role != PeerInfo::kRoleCoHost) {
        m_form.labelStreamControl->hide();
        m_form.checkStreamControl->hide();
        // Overrides a stored "off", which could otherwise remain from an earlier session as host
        // with no visible switch to undo it. It goes directly to the model, so the hidden box may
        // still show the old value.
        model->setStreamControl(true);
    }
}

// The QPointer is null if the preview has already been destroyed. Deleting it here also takes it
// out of its parent's children, so the base destructor does not delete it a second time.
SubVideoSettingPanel::~SubVideoSettingPanel()
{
    // The preview leaves the frame dispatch before the page goes.
    if (m_preview) {
        m_preview->close();
        delete m_preview.data();
    }
}

QString SubVideoSettingPanel::panelName() const
{
    return QStringLiteral("videoSettingPanel");
}

QString SubVideoSettingPanel::panelTitle() const
{
    return tr("Video Setting");
}

PreviewWidget *SubVideoSettingPanel::preview() const
{
    return m_preview.data();
}

// Looked up at each use and not kept, so callers have to check for null each time.
QAgoraSDKSignal *SubVideoSettingPanel::engine() const
{
    AppContext *context = AppContext::instance();
    return context ? context->agoraSDKSignal() : nullptr;
}

// Builds a grid with captions in column 0 and controls in column 2. Column 1 is a fixed gap, and
// column 3 takes up spare width. Row 2 separates the camera from the switches in rows 3 to 7, and
// row 8 takes up spare height. A new switch needs a row of its own before the last spacer.
void SubVideoSettingPanel::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubVideoSettingPanel"));

    f.verticalLayout = new QVBoxLayout(this);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(6);
    f.verticalLayout->setContentsMargins(11, 11, 11, 11);

    f.videoSettingWidget = new QWidget(this);
    f.videoSettingWidget->setObjectName(QStringLiteral("videoSettingWidget"));
    f.verticalLayout->addWidget(f.videoSettingWidget);

    f.gridLayout = new QGridLayout(f.videoSettingWidget);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(6);
    f.gridLayout->setContentsMargins(11, 11, 11, 11);
    f.gridLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1);
    f.gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                          3);
    f.gridLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    f.gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 8,
                          0);

    QWidget *parent = f.videoSettingWidget;
    auto label = [&f, parent](const char *name, int row) {
        auto *caption = new QLabel(parent);
        caption->setObjectName(QString::fromLatin1(name));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        f.gridLayout->addWidget(caption, row, 0);
        return caption;
    };
    auto check = [&f, parent](const char *name, int row) {
        auto *box = new QCheckBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        f.gridLayout->addWidget(box, row, 2);
        return box;
    };

    f.labelPreview = label("label_preview", 0);
    // Replaces the centred alignment from the helper: the preview row is tall, and its caption
    // belongs at the top.
    f.labelPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    f.previewWidget = new QWidget(parent);
    f.previewWidget->setObjectName(QStringLiteral("previewWidget"));
    f.gridLayout->addWidget(f.previewWidget, 0, 2);

    f.labelCamera = label("label_camera", 1);
    f.comboCamera = new QComboBox(parent);
    f.comboCamera->setObjectName(QStringLiteral("combox_camera_device"));
    f.gridLayout->addWidget(f.comboCamera, 1, 2);

    f.labelHighQuality = label("label_high_quality", 3);
    f.checkHighQuality = check("checkBox_high_quality", 3);
    f.labelStreamControl = label("label_stream_control", 4);
    f.checkStreamControl = check("checkBox_stream_control", 4);
    f.labelMirror = label("label_mirror", 5);
    f.checkMirror = check("checkBox_video_mirror", 5);
    f.labelVideo = label("label_video", 6);
    f.checkHideControl = check("checkBox_hide_control", 6);
    f.labelBeauty = label("label_Beauty", 7);
    f.checkBeauty = check("checkBox_beauty", 7);

    retranslateForm();
}

// Camera names are absent here because they come from the devices, so a language change does not
// need to refill the list.
void SubVideoSettingPanel::retranslateForm()
{
    setWindowTitle(QStringLiteral("SubVideoSettingPanel"));
    m_form.labelPreview->setText(tr("Preview"));
    m_form.labelCamera->setText(tr("Camera"));
    m_form.labelHighQuality->setText(tr("High quality"));
    m_form.checkHighQuality->setText(tr("HD image quality"));
    m_form.labelStreamControl->setText(tr("Stream control"));
    m_form.checkStreamControl->setText(tr("Adaptive network"));
    m_form.labelMirror->setText(tr("Mirror"));
    m_form.checkMirror->setText(tr("Local Video Mirror"));
    m_form.labelVideo->setText(tr("Video control"));
    m_form.checkHideControl->setText(tr("Hide non-video participants"));
    m_form.labelBeauty->setText(tr("Beauty control"));
    m_form.checkBeauty->setText(tr("Beauty Open"));
}

// Works on the finished form, so setupForm() has to run first.
void SubVideoSettingPanel::doDpiSize()
{
    Form &f = m_form;
    f.previewWidget->setMinimumSize(rounded(kPreviewMinWidth), rounded(kPreviewMinHeight));
    f.comboCamera->setFixedSize(rounded(kComboWidth), rounded(kComboHeight));
    f.gridLayout->setVerticalSpacing(scaled(kRowSpacing));
    for (QLabel *narrow : {f.labelPreview, f.labelCamera, f.labelMirror}) {
        narrow->setMaximumWidth(scaled(kNarrowLabelMaxWidth));
    }
    f.labelHighQuality->setMinimumWidth(scaled(kWideLabelMinWidth));
    for (QCheckBox *box : {f.checkHighQuality, f.checkStreamControl, f.checkMirror,
                           f.checkHideControl, f.checkBeauty}) {
        box->setFixedHeight(scaled(kCheckBoxHeight));
    }
}

void SubVideoSettingPanel::buildPreview()
{
    m_preview = new PreviewWidget(this, true);
    m_preview->setShowInfo(false);
    TmStreamInfo info;
    IRoomService *room = roomService();
    // Ties the preview to the user's own id, or to 0 when there is no room service.
    info.peerid = room ? room->getCurrentId() : 0;
    info.streamId = QString::fromLatin1(kPreviewStreamId);
    info.streamType = TmStreamInfo::kVideoStream;
    m_preview->setStreamInfo(info);
    // Mouse events pass through the preview to the widgets beneath it.
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QVBoxLayout(m_form.previewWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout moves the preview from the page to previewWidget as its parent.
    layout->addWidget(m_preview);
}

void SubVideoSettingPanel::fillCameraList()
{
    // Filling the list is no choice of the user: the engine's camera stays.
    const QSignalBlocker blocker(m_form.comboCamera);
    // Cleared before the engine is looked up, so losing the engine empties the list and leaves no
    // stale devices. The blocker must already be in place: clearing, adding the first item and
    // selecting one each change the current index, which would otherwise reach onCameraChosen().
    m_form.comboCamera->clear();
    QAgoraSDKSignal *bridge = engine();
    CameraDeviceList *cameras = bridge ? bridge->cameraDevices() : nullptr;
    if (!cameras) {
        return;
    }
    const QString current = cameras->currentDeviceId();
    // If the engine's current camera is not in the list, the first entry is shown, though the
    // engine is not switched to it.
    int selected = 0;
    for (int i = 0; i < cameras->count(); ++i) {
        QString name;
        QString id;
        if (!cameras->deviceAt(i, name, id)) {
            continue;
        }
        m_form.comboCamera->addItem(name, id);
        if (id == current) {
            // Uses the item's position and not i, because unreadable devices are skipped. If
            // device 0 is skipped and device 1 is current, its item is at index 0 while i is 1.
            selected = m_form.comboCamera->count() - 1;
        }
    }
    if (m_form.comboCamera->count() > 0) {
        m_form.comboCamera->setCurrentIndex(selected);
    }
}

void SubVideoSettingPanel::onCameraChosen(int index)
{
    // A combo box reports -1 when it has no current item, and there is no device id to read then.
    if (index < 0) {
        return;
    }
    QAgoraSDKSignal *bridge = engine();
    if (CameraDeviceList *cameras = bridge ? bridge->cameraDevices() : nullptr) {
        // The id was stored as the item's data by fillCameraList(); the visible name is not used
        // to find the device.
        cameras->setCurrentDevice(m_form.comboCamera->itemData(index).toString());
    }
}

void SubVideoSettingPanel::onHideNoVideoToggled(bool on)
{
    // Stored before the signal goes out, so a directly connected receiver that reads the model
    // finds the new value.
    settingsModel()->setHideNoVideoPeers(on);
    emit sigHideNoVideoUsers();
}

void SubVideoSettingPanel::onBeautyToggled(bool on)
{
    // The choice is stored even without an engine; with one, it is also applied at once.
    settingsModel()->setEnableBeautyEffect(on);
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->setBeautyEffect(on);
    }
}

// Renews the captions in place, leaving the switches, the chosen camera and the preview as they
// are.
void SubVideoSettingPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}
