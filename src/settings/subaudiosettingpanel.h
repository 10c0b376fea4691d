#pragma once

#include "settings/subsettingpanelbase.h"

#include <cstdint>

class QAgoraSDKSignal;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QVBoxLayout;

// The audio page: microphone and speaker lists with their volumes, and the two
// device tests (the microphone's level while the user speaks, a test sound on
// the speaker). At most one test runs; each ends by itself after a while, and
// one still running when the page goes is stopped. All device work goes
// through the engine wrapper's device lists; only a choice of the user changes
// a device or a volume.
class SubAudioSettingPanel : public SubSettingPanelBase
{
    Q_OBJECT

public:
    enum class TestState { Idle, Microphone, Speaker };

    static constexpr int kTestDurationMs = 5000;
    // The level bars' range: the engine wrapper reports levels of 0 to 100.
    static constexpr int kLevelMax = 100;
    static constexpr int kVolumeMax = 100;

    // Design sizes, multiplied by the DPI scale factor.
    static constexpr int kTestButtonWidth = 100;
    static constexpr int kTestButtonHeight = 30;
    static constexpr int kMuteIconSize = 16;
    static constexpr int kSoundIconWidth = 18;
    static constexpr int kSoundIconHeight = 16;
    static constexpr int kRowSpacing = 25;
    static constexpr int kBarHeight = 10;
    static constexpr int kComboHeight = 30;

    // Tests shorten the tests' duration; 0 or less restores kTestDurationMs.
    static void setTestDurationForTesting(int ms);

    explicit SubAudioSettingPanel(QWidget *parent = nullptr);
    ~SubAudioSettingPanel() override;

    QString panelName() const override;
    QString panelTitle() const override;

    TestState testState() const;

public slots:
    // A level report of the engine wrapper (0 to 100). The microphone bar
    // takes only the own levels (uid 0, the engine's name for the local user,
    // or the own uid); the speaker bar takes any level during its test.
    void inputProgressBarChanged(uint32_t uid, float level);
    // Lists the engine's devices and selects those it uses; changes nothing.
    void fillDeviceLists();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *audioSettingWidget = nullptr;
        QGridLayout *gridLayout = nullptr;
        QLabel *labelInputAudio = nullptr;
        QPushButton *inputTestButton = nullptr;
        QComboBox *comboInput = nullptr;
        QLabel *label6 = nullptr;
        QProgressBar *inLevel = nullptr;
        QLabel *labelInputVolume = nullptr;
        QLabel *label2 = nullptr;
        QSlider *inputVolume = nullptr;
        QLabel *label3 = nullptr;
        QLabel *labelOutputDevice = nullptr;
        QPushButton *outputTestButton = nullptr;
        QComboBox *comboOutput = nullptr;
        QLabel *label5 = nullptr;
        QProgressBar *outLevel = nullptr;
        QLabel *labelOutputVolume = nullptr;
        QLabel *label = nullptr;
        QSlider *outputVolume = nullptr;
        QLabel *label4 = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void doDpiSize();
    void fillMicrophones(QAgoraSDKSignal *bridge);
    void fillSpeakers(QAgoraSDKSignal *bridge);

    void onInputTestClicked();
    void onOutputTestClicked();
    void onTestTimeout();
    void startMicrophoneTest();
    void stopMicrophoneTest();
    void startSpeakerTest();
    void stopSpeakerTest();
    void onMicrophoneChosen(int index);
    void onSpeakerChosen(int index);
    void onMicrophoneVolume(int volume);
    void onSpeakerVolume(int volume);
    bool isOwnUid(uint32_t uid) const;
    QAgoraSDKSignal *engine() const;

    Form m_form;
    QTimer *m_testTimer = nullptr;
    bool m_inputTesting = false;
    bool m_outputTesting = false;
    // The microphone button reads "inputTestButton" once a test has stopped.
    bool m_inputTestStopped = false;
};
