/*
 * Picks the settings model once, at construction, so a page keeps the same one for its whole life;
 * a context whose model is null leads to the private one too.
 */
#include "subsettingpanelbase.h"

#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "widgets/appcontext.h"

SubSettingPanelBase::SubSettingPanelBase(QWidget *parent)
    : Widget(parent)
{
    if (AppContext *context = AppContext::instance()) {
        m_settings = context->userConfig().settingsModel();
    }
    if (!m_settings) {
        qWarning("SubSettingPanelBase: no settings model; the page keeps its changes to itself");
        m_settings = QSharedPointer<TmSettingsModel>::create();
    }
}

SubSettingPanelBase::~SubSettingPanelBase() = default;
