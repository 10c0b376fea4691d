#pragma once

#include "settings/subsettingpanelbase.h"

#include <QPointer>

class PreviewWidget;
class QAgoraSDKSignal;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

// The video page: the camera, a live preview of it, and the switches for high
// quality, stream control (hosts only; everyone else has it on), the local
// mirror, hiding participants without video and the beauty effect. Every
// change takes effect at once; only a choice of the user switches the camera.
class SubVideoSettingPanel : public SubSettingPanelBase
{
    Q_OBJECT

public:
    // Design sizes, multiplied by the DPI scale factor.
    static constexpr int kPreviewMinWidth = 320;
    static constexpr int kPreviewMinHeight = 200;
    static constexpr int kComboWidth = 400;
    static constexpr int kComboHeight = 30;
    static constexpr int kRowSpacing = 15;
    static constexpr int kNarrowLabelMaxWidth = 70;
    static constexpr int kWideLabelMinWidth = 90;
    static constexpr int kCheckBoxHeight = 16;

    // The stream id of the own camera's preview.
    static const char kPreviewStreamId[]; // "my_published_preview"

    explicit SubVideoSettingPanel(QWidget *parent = nullptr);
    ~SubVideoSettingPanel() override;

    QString panelName() const override;
    QString panelTitle() const override;

    PreviewWidget *preview() const;

public slots:
    // Lists the engine's cameras and selects the one it uses; switches nothing.
    void fillCameraList();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *videoSettingWidget = nullptr;
        QGridLayout *gridLayout = nullptr;
        QLabel *labelPreview = nullptr;
        QWidget *previewWidget = nullptr;
        QLabel *labelCamera = nullptr;
        QComboBox *comboCamera = nullptr;
        QLabel *labelHighQuality = nullptr;
        QCheckBox *checkHighQuality = nullptr;
        QLabel *labelStreamControl = nullptr;
        QCheckBox *checkStreamControl = nullptr;
        QLabel *labelMirror = nullptr;
        QCheckBox *checkMirror = nullptr;
        QLabel *labelVideo = nullptr;
        QCheckBox *checkHideControl = nullptr;
        QLabel *labelBeauty = nullptr;
        QCheckBox *checkBeauty = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void doDpiSize();
    void buildPreview();
    void onCameraChosen(int index);
    void onHideNoVideoToggled(bool on);
    void onBeautyToggled(bool on);
    QAgoraSDKSignal *engine() const;

    Form m_form;
    QPointer<PreviewWidget> m_preview;
};
