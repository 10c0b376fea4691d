#pragma once

#include "config/layoutstyles.h"
#include "services/peerinfo.h"
#include "settings/settingspageregistry.h"
#include "widgets/baseshadowwidget.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class SubSettingPanelBase;

// The settings dialog of a running meeting: a title bar, a column of index
// buttons and a stack of pages. The pages come from a SettingsPageRegistry;
// host pages are built only for the room's host or co-host and close when the
// own role drops while the dialog is open. The dialog deletes itself when
// closed and saves the per-user configuration when it goes.
//
// GUI thread only.
class MediaSettingWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    // Design sizes, multiplied by the DPI scale factor.
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 600;
    static constexpr int kTitleHeight = 50;
    static constexpr int kCloseButtonSize = 16;
    static constexpr int kIndexPanelWidth = 142;
    static constexpr int kIndexButtonWidth = 130;
    static constexpr int kIndexButtonHeight = 33;
    // The index buttons' left padding in the style sheet.
    static constexpr int kIndexTextPadding = 10;

    // The page shown when the asked-for page is missing.
    static const char kDefaultPanel[]; // "videoSettingPanel"

    // Opens on the page registered under panelId; an unknown id leaves the
    // default page current and no index button checked.
    explicit MediaSettingWidget(const QString &panelId, const SettingsPageRegistry &pages
                                                        = SettingsPageRegistry::builtin());
    ~MediaSettingWidget() override;

    // Adds the page to the stack with its index button just above the
    // column's closing spacer, and passes its signals on; returns its stack
    // index.
    int addPanel(SubSettingPanelBase *panel);
    // Shows (and checks the index button of) the page registered under the id.
    void showPanel(const QString &panelId);

    // The ids of the pages, in the order of their index buttons.
    QStringList panelNames() const;
    QString currentPanelName() const;
    SubSettingPanelBase *panel(const QString &panelId) const;

signals:
    void sigHideNoVideoUsers();
    void sigSetShareStyleByLocal(ShareStyle style);
    void sigHideBackground(bool hide);

public slots:
    void btnIndexClicked(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setIndexText(QAbstractButton *button, const QString &text);
    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QWidget *titleWidget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *labelTitle = nullptr;
        QPushButton *closeButton = nullptr;
        QWidget *body = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QWidget *indexPanel = nullptr;
        QVBoxLayout *verticalLayout_index = nullptr;
        QStackedWidget *stack = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void buildPanels(const SettingsPageRegistry &pages);
    void connectRelays(SubSettingPanelBase *panel);
    void applySizes();
    bool isOwnPeerHost() const;
    void onPeerUpdate(const PeerInfo &peer);
    void closeHostPanels();
    // Button ids and the id map follow the stack after a page left it.
    void renumber();

    Form m_form;
    QMap<QString, int> m_panelIndex; // page id → stack index
    QButtonGroup *m_buttons = nullptr;
    QHash<SubSettingPanelBase *, QPushButton *> m_indexButtons;
    QList<SubSettingPanelBase *> m_hostPanels;
};
