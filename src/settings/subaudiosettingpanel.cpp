/*
 * Lets the user choose a microphone and a speaker, set their volumes and test them through the
 * engine. Device news and sound levels arrive as queued signals: the first refill the lists with
 * the widgets' signals blocked, the second move the level bar of the running test. Choices in the
 * boxes and sliders go straight to the engine's device lists. Only one test runs at a time; both
 * share one timer, which ends a test nobody stops by hand. Without an engine the lists stay empty
 * and a test changes only the buttons and the timer.
 */
#include "subaudiosettingpanel.h"

#include "base/paths.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/speakerdevicelist.h"
#include "widgets/appcontext.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>

namespace {

// Shared by all panels and read when a test starts, so a new value does not affect a test already
// running.
std::atomic<int> g_testDurationMs{SubAudioSettingPanel::kTestDurationMs};

// Rounds to the nearest pixel: a design size of 15 at scale 1.25 is 18.75 and gives 19, where a
// plain cast would give 18.
int rounded(int designSize)
{
    return int(std::lround(designSize * dpiScale()));
}

// Fills a device combo box; returns without touching the box's signals, which
// the caller has blocked.
template<typename List>
void fillCombo(QComboBox *combo, const List *devices)
{
    // Cleared before the null check, so without a device list the box ends up empty and does not
    // keep stale entries.
    combo->clear();
    if (!devices) {
        return;
    }
    const QString current = devices->currentDeviceId();
    // The first row is selected when the current device is not in the list.
    int selected = 0;
    for (int i = 0; i < devices->count(); ++i) {
        QString name;
        QString id;
        if (!devices->deviceAt(i, name, id)) {
            continue;
        }
        // The id travels with the row as item data, and the chosen-device slots read it from
        // there, so they do not depend on row numbers matching device numbers.
        combo->addItem(name, id);
        if (id == current) {
            // Taken from the box and not from i, because skipped devices shift the rows. If device
            // 1 of 0, 1 and 2 cannot be read, device 2 lands in row 1.
            selected = combo->count() - 1;
        }
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(selected);
    }
}

} // namespace

void SubAudioSettingPanel::setTestDurationForTesting(int ms)
{
    // Zero or a negative value restores the normal duration.
    g_testDurationMs = ms > 0 ? ms : kTestDurationMs;
}

SubAudioSettingPanel::SubAudioSettingPanel(QWidget *parent)
    : SubSettingPanelBase(parent)
    , m_testTimer(new QTimer(this))
{
    m_testTimer->setObjectName(QStringLiteral("audioTestTimer"));
    setupForm();
    doDpiSize();
    m_form.comboInput->setView(new QListView(m_form.comboInput));
    m_form.comboOutput->setView(new QListView(m_form.comboOutput));

    connect(m_form.inputTestButton, &QPushButton::clicked, this,
            &SubAudioSettingPanel::onInputTestClicked);
    connect(m_form.outputTestButton, &QPushButton::clicked, this,
            &SubAudioSettingPanel::onOutputTestClicked);
    // The timer repeats by default; the stop functions called from onTestTimeout are what ends it.
    connect(m_testTimer, &QTimer::timeout, this, &SubAudioSettingPanel::onTestTimeout);

    // Both engine connections are made only if the engine exists now. The other methods ask for it
    // again on each call.
    QAgoraSDKSignal *bridge = engine();
    if (bridge) {
        // Device news come from the engine's threads.
        connect(bridge, &QAgoraSDKSignal::sigAudioDeviceChanged, this,
                &SubAudioSettingPanel::fillDeviceLists, Qt::QueuedConnection);
    }
    // The first fill runs before the slots below are connected, and later fills block the signals
    // themselves, so filling never sets a device or a volume.
    fillDeviceLists();

    connect(m_form.comboInput, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SubAudioSettingPanel::onMicrophoneChosen);
    connect(m_form.inputVolume, &QSlider::valueChanged, this,
            &SubAudioSettingPanel::onMicrophoneVolume);
    connect(m_form.comboOutput, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SubAudioSettingPanel::onSpeakerChosen);
    connect(m_form.outputVolume, &QSlider::valueChanged, this,
            &SubAudioSettingPanel::onSpeakerVolume);

    if (bridge) {
        // Queued so that the bars are touched on the GUI thread only. A level still in the queue
        // when a test stops is dropped on arrival, provided no other test has started by then.
        connect(bridge, &QAgoraSDKSignal::sigSoundLevelUpdate, this,
                &SubAudioSettingPanel::inputProgressBarChanged, Qt::QueuedConnection);
    }
}

SubAudioSettingPanel::~SubAudioSettingPanel()
{
    // The engine would go on testing (and playing the test sound) without
    // anyone to stop it.
    if (m_inputTesting) {
        // The stop functions also reset the button and the level bar. Those widgets still exist
        // here, because Qt deletes children in the base destructor.
        stopMicrophoneTest();
    }
    if (m_outputTesting) {
        stopSpeakerTest();
    }
}

QString SubAudioSettingPanel::panelName() const
{
    return QStringLiteral("audioSettingPanel");
}

QString SubAudioSettingPanel::panelTitle() const
{
    return tr("Audio Setting");
}

// The two flags are never set together, since each click handler stops the other test before it
// starts its own.
SubAudioSettingPanel::TestState SubAudioSettingPanel::testState() const
{
    if (m_inputTesting) {
        return TestState::Microphone;
    }
    return m_outputTesting ? TestState::Speaker : TestState::Idle;
}

// Null when there is no application context, so each caller checks the result before using it.
QAgoraSDKSignal *SubAudioSettingPanel::engine() const
{
    AppContext *context = AppContext::instance();
    return context ? context->agoraSDKSignal() : nullptr;
}

// Grid rows 0 to 2 belong to the microphone and rows 3 to 5 to the speaker, each with device,
// level and volume in that order.
void SubAudioSettingPanel::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubAudioSettingPanel"));

    f.verticalLayout = new QVBoxLayout(this);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(6);
    f.verticalLayout->setContentsMargins(11, 11, 11, 11);

    f.audioSettingWidget = new QWidget(this);
    f.audioSettingWidget->setObjectName(QStringLiteral("audioSettingWidget"));
    f.verticalLayout->addWidget(f.audioSettingWidget);

    f.gridLayout = new QGridLayout(f.audioSettingWidget);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(6);
    f.gridLayout->setContentsMargins(11, 11, 11, 11);
    f.gridLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    // The expanding spacer in row 6 takes the spare height and keeps the rows above from spreading
    // out.
    f.gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6,
                          0);

    // The helpers below capture this pointer by value; what they create is owned by the inner
    // widget that also holds the grid.
    QWidget *parent = f.audioSettingWidget;
    auto label = [parent](const char *name) {
        auto *text = new QLabel(parent);
        text->setObjectName(QString::fromLatin1(name));
        return text;
    };
    auto icon = [parent](const char *name, const char *image) {
        auto *picture = new QLabel(parent);
        picture->setObjectName(QString::fromLatin1(name));
        picture->setPixmap(QPixmap(QString::fromLatin1(image)));
        picture->setScaledContents(true);
        return picture;
    };
    auto testButton = [parent](const char *name) {
        auto *button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    auto levelBar = [parent](const char *name) {
        auto *bar = new QProgressBar(parent);
        bar->setObjectName(QString::fromLatin1(name));
        // The same limit is used to clamp the levels in inputProgressBarChanged, so the two must
        // change together.
        bar->setRange(0, kLevelMax);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    };
    auto volumeSlider = [parent](const char *name) {
        auto *slider = new QSlider(Qt::Horizontal, parent);
        slider->setObjectName(QString::fromLatin1(name));
        // Volumes pass between slider and device list without conversion, so kVolumeMax has to be
        // in the unit the device lists use. A larger value from a device is shown at the end of
        // the slider.
        slider->setRange(0, kVolumeMax);
        return slider;
    };

    f.labelInputAudio = label("label_input_audio");
    f.gridLayout->addWidget(f.labelInputAudio, 0, 0);
    f.inputTestButton = testButton("inputTestButton");
    f.gridLayout->addWidget(f.inputTestButton, 0, 2, 1, 2);
    f.comboInput = new QComboBox(parent);
    f.comboInput->setObjectName(QStringLiteral("combox_input_device"));
    f.gridLayout->addWidget(f.comboInput, 0, 4, 1, 2);

    f.label6 = label("label_6");
    f.label6->setAlignment(Qt::AlignCenter);
    f.gridLayout->addWidget(f.label6, 1, 2, 1, 2);
    f.inLevel = levelBar("in_level_progressBar");
    f.gridLayout->addWidget(f.inLevel, 1, 4, 1, 2);

    f.labelInputVolume = label("label_input_volume");
    f.labelInputVolume->setAlignment(Qt::AlignCenter);
    f.gridLayout->addWidget(f.labelInputVolume, 2, 3);
    f.label2 = icon("label_2", ":/Resources/public/no_sound.png");
    f.gridLayout->addWidget(f.label2, 2, 4);
    f.inputVolume = volumeSlider("input_volume_slider");
    f.gridLayout->addWidget(f.inputVolume, 2, 5);
    f.label3 = icon("label_3", ":/Resources/public/sound.png");
    f.gridLayout->addWidget(f.label3, 2, 6);

    f.labelOutputDevice = label("label_output_device");
    f.gridLayout->addWidget(f.labelOutputDevice, 3, 0);
    f.outputTestButton = testButton("outputTestButton");
    f.gridLayout->addWidget(f.outputTestButton, 3, 2, 1, 2);
    f.comboOutput = new QComboBox(parent);
    f.comboOutput->setObjectName(QStringLiteral("combox_output_device"));
    f.gridLayout->addWidget(f.comboOutput, 3, 4, 1, 2);

    f.label5 = label("label_5");
    f.label5->setAlignment(Qt::AlignCenter);
    f.gridLayout->addWidget(f.label5, 4, 2, 1, 2);
    f.outLevel = levelBar("out_level_progressBar");
    f.gridLayout->addWidget(f.outLevel, 4, 4, 1, 2);

    f.labelOutputVolume = label("label_output_volume");
    f.labelOutputVolume->setAlignment(Qt::AlignCenter);
    f.gridLayout->addWidget(f.labelOutputVolume, 5, 3);
    f.label = icon("label", ":/Resources/public/no_sound.png");
    f.gridLayout->addWidget(f.label, 5, 4);
    f.outputVolume = volumeSlider("output_volume_slider");
    f.gridLayout->addWidget(f.outputVolume, 5, 5);
    f.label4 = icon("label_4", ":/Resources/public/sound.png");
    f.gridLayout->addWidget(f.label4, 5, 6);

    // Comes last because it sets texts on labels and buttons created above.
    retranslateForm();
}

void SubAudioSettingPanel::retranslateForm()
{
    setWindowTitle(QStringLiteral("SubAudioSettingPanel"));
    Form &f = m_form;
    f.labelInputAudio->setText(tr("Input Device"));
    f.labelOutputDevice->setText(tr("Output Device"));
    f.label6->setText(tr("outputLevel"));
    f.label5->setText(tr("outputLevel"));
    f.labelInputVolume->setText(tr("Volume"));
    f.labelOutputVolume->setText(tr("Volume"));
    // The microphone button has three texts: test running, test stopped at least once, and not yet
    // tested. stopMicrophoneTest sets m_inputTestStopped and nothing clears it, so a language
    // change after the first test keeps the second text.
    if (m_inputTesting) {
        f.inputTestButton->setText(tr("Stop Test"));
    } else if (m_inputTestStopped) {
        f.inputTestButton->setText(tr("inputTestButton"));
    } else {
        f.inputTestButton->setText(tr("inpuTest"));
    }
    // The speaker button has only two texts; after a test it goes back to its first one.
    f.outputTestButton->setText(m_outputTesting ? tr("Stop Test") : tr("outputTest"));
}

// Buttons and icons get sizes rounded to the nearest pixel, while spacing and row heights go
// through scaled().
void SubAudioSettingPanel::doDpiSize()
{
    Form &f = m_form;
    for (QPushButton *button : {f.inputTestButton, f.outputTestButton}) {
        button->setFixedSize(rounded(kTestButtonWidth), rounded(kTestButtonHeight));
    }
    for (QLabel *mute : {f.label2, f.label}) {
        mute->setFixedSize(rounded(kMuteIconSize), rounded(kMuteIconSize));
    }
    for (QLabel *sound : {f.label3, f.label4}) {
        sound->setFixedSize(rounded(kSoundIconWidth), rounded(kSoundIconHeight));
    }
    f.gridLayout->setVerticalSpacing(scaled(kRowSpacing));
    f.inLevel->setFixedHeight(scaled(kBarHeight));
    f.outLevel->setFixedHeight(scaled(kBarHeight));
    f.inputVolume->setFixedHeight(scaled(kBarHeight));
    f.comboInput->setFixedHeight(scaled(kComboHeight));
    f.comboOutput->setFixedHeight(scaled(kComboHeight));
}

// The slot is not told which device changed, so it reads both lists again. Each list brings its
// own current device, which restores the selection.
void SubAudioSettingPanel::fillDeviceLists()
{
    QAgoraSDKSignal *bridge = engine();
    fillMicrophones(bridge);
    fillSpeakers(bridge);
}

void SubAudioSettingPanel::fillMicrophones(QAgoraSDKSignal *bridge)
{
    // Filling is no choice of the user: neither the device nor its volume
    // may change because of it.
    const QSignalBlocker comboBlocker(m_form.comboInput);
    // Both blockers end with the function, after which the user's changes are reported again.
    const QSignalBlocker sliderBlocker(m_form.inputVolume);
    MicrophoneDeviceList *microphones = bridge ? bridge->microphoneDevices() : nullptr;
    fillCombo(m_form.comboInput, microphones);
    // Without a device list the slider keeps its last position, although the box has been emptied.
    if (microphones) {
        m_form.inputVolume->setValue(microphones->volume());
    }
}

void SubAudioSettingPanel::fillSpeakers(QAgoraSDKSignal *bridge)
{
    // Without this blocker the first item added to the cleared box would make row 0 current, and
    // onSpeakerChosen would switch the speaker to it.
    const QSignalBlocker comboBlocker(m_form.comboOutput);
    const QSignalBlocker sliderBlocker(m_form.outputVolume);
    SpeakerDeviceList *speakers = bridge ? bridge->speakerDevices() : nullptr;
    fillCombo(m_form.comboOutput, speakers);
    if (speakers) {
        m_form.outputVolume->setValue(speakers->volume());
    }
}

void SubAudioSettingPanel::onMicrophoneChosen(int index)
{
    // The box reports -1 when nothing is selected, for example when it is empty; there is no id to
    // pass on then.
    if (index < 0) {
        return;
    }
    QAgoraSDKSignal *bridge = engine();
    if (MicrophoneDeviceList *microphones = bridge ? bridge->microphoneDevices() : nullptr) {
        microphones->setCurrentDevice(m_form.comboInput->itemData(index).toString());
    }
}

void SubAudioSettingPanel::onSpeakerChosen(int index)
{
    if (index < 0) {
        return;
    }
    QAgoraSDKSignal *bridge = engine();
    if (SpeakerDeviceList *speakers = bridge ? bridge->speakerDevices() : nullptr) {
        speakers->setCurrentDevice(m_form.comboOutput->itemData(index).toString());
    }
}

// A slider tracks by default, so this runs for each step of a drag and the new volume is heard
// before the mouse is released.
void SubAudioSettingPanel::onMicrophoneVolume(int volume)
{
    QAgoraSDKSignal *bridge = engine();
    if (MicrophoneDeviceList *microphones = bridge ? bridge->microphoneDevices() : nullptr) {
        microphones->setVolume(volume);
    }
}

void SubAudioSettingPanel::onSpeakerVolume(int volume)
{
    QAgoraSDKSignal *bridge = engine();
    if (SpeakerDeviceList *speakers = bridge ? bridge->speakerDevices() : nullptr) {
        speakers->setVolume(volume);
    }
}

void SubAudioSettingPanel::onInputTestClicked()
{
    // The speaker test has to stop before a microphone test starts: both use one timer, and
    // stopping the old test afterwards would also stop the timer of the new one. With the speaker
    // test running, one click here ends it and starts the microphone test with its full duration.
    if (m_outputTesting) {
        stopSpeakerTest();
    }
    if (m_inputTesting) {
        stopMicrophoneTest();
        return;
    }
    startMicrophoneTest();
}

// Mirrors onInputTestClicked: the other test ends first, then a running speaker test is stopped or
// a new one started.
void SubAudioSettingPanel::onOutputTestClicked()
{
    if (m_inputTesting) {
        stopMicrophoneTest();
    }
    if (m_outputTesting) {
        stopSpeakerTest();
        return;
    }
    startSpeakerTest();
}

// The timer does not know which test it serves, so the flags decide. With neither set it is merely
// stopped, or it would go on firing.
void SubAudioSettingPanel::onTestTimeout()
{
    if (m_inputTesting) {
        stopMicrophoneTest();
    } else if (m_outputTesting) {
        stopSpeakerTest();
    } else {
        m_testTimer->stop();
    }
}

void SubAudioSettingPanel::startMicrophoneTest()
{
    // The flag is what lets inputProgressBarChanged move the input bar. It is set even without an
    // engine; the timer then ends a test that never reached a device.
    m_inputTesting = true;
    m_form.inputTestButton->setText(tr("Stop Test"));
    m_testTimer->start(g_testDurationMs.load());
    QAgoraSDKSignal *bridge = engine();
    if (MicrophoneDeviceList *microphones = bridge ? bridge->microphoneDevices() : nullptr) {
        microphones->startTest();
    }
}

// With the flag cleared, a level that arrives late can no longer move the bar, which therefore
// stays at 0. Called from the button, the timer, the start of the other test and the destructor.
void SubAudioSettingPanel::stopMicrophoneTest()
{
    m_inputTesting = false;
    m_inputTestStopped = true;
    m_form.inputTestButton->setText(tr("inputTestButton"));
    m_form.inLevel->setValue(0);
    m_testTimer->stop();
    QAgoraSDKSignal *bridge = engine();
    if (MicrophoneDeviceList *microphones = bridge ? bridge->microphoneDevices() : nullptr) {
        microphones->stopTest();
    }
}

void SubAudioSettingPanel::startSpeakerTest()
{
    m_outputTesting = true;
    m_form.outputTestButton->setText(tr("Stop Test"));
    // Starting the timer begins a full period, whatever the shared timer was used for before.
    m_testTimer->start(g_testDurationMs.load());
    QAgoraSDKSignal *bridge = engine();
    if (SpeakerDeviceList *speakers = bridge ? bridge->speakerDevices() : nullptr) {
        speakers->startTest();
    }
}

// Same steps as for the microphone, but without remembering that a test has taken place.
void SubAudioSettingPanel::stopSpeakerTest()
{
    m_outputTesting = false;
    m_form.outputTestButton->setText(tr("outputTest"));
    m_form.outLevel->setValue(0);
    m_testTimer->stop();
    QAgoraSDKSignal *bridge = engine();
    if (SpeakerDeviceList *speakers = bridge ? bridge->speakerDevices() : nullptr) {
        speakers->stopTest();
    }
}

// Uid 0 is taken as the local user. With an engine uid of 42, the values 0 and 42 pass and 7 does
// not; without an engine only 0 passes.
bool SubAudioSettingPanel::isOwnUid(uint32_t uid) const
{
    if (uid == 0) {
        return true;
    }
    QAgoraSDKSignal *bridge = engine();
    return bridge && bridge->uid() != 0 && uid == bridge->uid();
}

void SubAudioSettingPanel::inputProgressBarChanged(uint32_t uid, float level)
{
    // The fraction is cut off before the clamp: -3.2 becomes -3 and then 0, and anything above
    // kLevelMax is held there.
    const int value = qBound(0, int(level), kLevelMax);
    if (m_inputTesting) {
        // Another speaker in the meeting says nothing about this microphone.
        if (isOwnUid(uid)) {
            m_form.inLevel->setValue(value);
        }
    } else if (m_outputTesting) {
        // Here the uid is not checked, so a level from any user moves the output bar. When no test
        // runs, levels are ignored.
        m_form.outLevel->setValue(value);
    }
}

void SubAudioSettingPanel::changeEvent(QEvent *event)
{
    // retranslateForm chooses the button texts from the test flags, so changing the language
    // during a test keeps the stop text on the right button.
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}
