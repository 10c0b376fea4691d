#pragma once

#include "widgets/widget.h"

#include <QSharedPointer>
#include <QString>

class TmSettingsModel;

// The base of every page of the settings dialog. A page reads and changes the
// live settings model through settingsModel(); the dialog finds a page by its
// panelName() and labels the page's index button with its panelTitle().
class SubSettingPanelBase : public Widget
{
    Q_OBJECT

public:
    explicit SubSettingPanelBase(QWidget *parent = nullptr);
    ~SubSettingPanelBase() override;

    // The page's fixed id ("videoSettingPanel", "OurCompany", …).
    virtual QString panelName() const = 0;
    // The translated text of the page's index button.
    virtual QString panelTitle() const = 0;

signals:
    // Something that decides which participants without video are hidden has
    // changed; the dialog passes it on to the meeting window's video area.
    void sigHideNoVideoUsers();

protected:
    // The application's settings model (a private one when no application
    // context is installed, so a page never works on a null model).
    QSharedPointer<TmSettingsModel> settingsModel() const { return m_settings; }

private:
    QSharedPointer<TmSettingsModel> m_settings;
};
