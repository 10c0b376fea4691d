#pragma once

#include "config/layoutstyles.h"
#include "settings/subsettingpanelbase.h"

#include <QButtonGroup>
#include <QMap>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QSpacerItem;
class QVBoxLayout;

// The share settings page: how a shared screen is laid out in the meeting
// window for the rest of this run (four styles with pictures, -1 standing for
// the meeting's own style) and whether the others are shown beside it.
class SubScreenShareSetting : public SubSettingPanelBase
{
    Q_OBJECT

public:
    static constexpr int kTitleHeight = 35;
    static constexpr int kCheckBoxHeight = 16;
    static constexpr int kStyleButtonHeight = 36;
    static constexpr int kStyleIconSize = 32;
    // What styleOf gives for a button that stands for no style.
    static constexpr int kNoStyle = -2;

    explicit SubScreenShareSetting(QWidget *parent = nullptr);

    QString panelName() const override;
    QString panelTitle() const override;

    int currentStyle() const { return m_currentStyle; }
    int styleOf(QAbstractButton *button) const;
    QRadioButton *buttonOf(int style) const;

signals:
    void sigSetScreenShareStyleByLocal(ShareStyle style);

public slots:
    void initShareStyle();
    void shareStyleSelect(int id);
    void doDpiSize();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onStyleButtonClicked(QAbstractButton *button);
    void onShowOthersClicked(bool checked);

private:
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *title = nullptr;
        QWidget *widget_2 = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QCheckBox *checkShowOthers = nullptr;
        QRadioButton *systemDefault = nullptr;
        QRadioButton *withVideo = nullptr;
        QRadioButton *threePoint = nullptr;
        QRadioButton *full = nullptr;
    };

    struct StylePictures
    {
        QString plain;
        QString chosen;
    };

    void setupForm();
    void retranslateForm();
    // The chosen picture on the style's button, the plain ones on the others,
    // each as the button's only picture; an unknown style changes nothing.
    void updateStyleIcons(int style);
    static StylePictures picturesOf(int style);

    Form m_form;
    int m_currentStyle = SystemDefault;
    // Exclusive; the ids are the group's own, the styles are kept in m_styles,
    // since the group takes -1 as a request for an automatic id.
    QButtonGroup m_styleGroup;
    QMap<int, QRadioButton *> m_styles; // style → button
};
