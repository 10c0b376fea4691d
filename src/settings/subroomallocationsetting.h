#pragma once

#include "settings/subsettingpanelbase.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QVBoxLayout;

// The room allocation page: what role this computer plays in the room (second
// display and its default content, new-message prompts, catheter lab,
// director) and, for hosts, the sound when someone joins. Every control acts
// at once.
class SubRoomAllocationSetting : public SubSettingPanelBase
{
    Q_OBJECT

public:
    static constexpr int kRowSpacing = 15;
    static constexpr int kCaptionMinHeight = 20;
    static constexpr int kDualBlockMinHeight = 50;
    static constexpr int kRadioRowMinHeight = 25;
    static constexpr int kRadioHeight = 16;
    static constexpr int kToastMs = 2500;

    explicit SubRoomAllocationSetting(QWidget *parent = nullptr);

    QString panelName() const override;
    QString panelTitle() const override;

    // The join-sound row, shown for hosts only.
    void setHostRowVisible(bool visible);
    bool isHostRowVisible() const;

signals:
    void sigIsDirector(bool director);

public slots:
    void isDirectorHandel(bool status);
    void isCathLabHandel(bool status);
    void OnEnterOrExitPrompt(bool status);
    void SlotOperateNewMsgPrompt();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onDualScreenModeClicked(bool checked);
    void onDisplayClicked(int id);

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QLabel *caption = nullptr;
        QWidget *dualBlock = nullptr;
        QVBoxLayout *dualLayout = nullptr;
        QCheckBox *dualScreenMode = nullptr;
        QWidget *radioRow = nullptr;
        QHBoxLayout *radioLayout = nullptr;
        QRadioButton *showScreen = nullptr;
        QRadioButton *showPublisher = nullptr;
        QRadioButton *showCustom = nullptr;
        QCheckBox *isPrompt = nullptr;
        QCheckBox *isCathLab = nullptr;
        QCheckBox *isDirector = nullptr;
        QCheckBox *enterOrExitPrompt = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void doDpiSize();

    Form m_form;
    QButtonGroup *m_displayGroup = nullptr;
};
