#include "entranceenvironment.h"

#include "base/paths.h"
#include "widgets/errorcode.h"
#include "widgets/messagehandlewidget.h"
#include "widgets/stoast.h"

#include <cmath>

EntranceEnvironment &EntranceEnvironment::instance()
{
    static EntranceEnvironment environment;
    return environment;
}

void EntranceEnvironment::reset()
{
    instance() = EntranceEnvironment();
}

void EntranceEnvironment::error(uint32_t code) const
{
    if (showError) {
        showError(code);
    } else {
        ErrorCode::show(code);
    }
}

void EntranceEnvironment::message(const QString &title, const QString &text) const
{
    if (showMessage) {
        showMessage(title, text);
        return;
    }
    auto *box = new MessageHandleWidget(MessageHandleWidget::TwoButtons);
    box->setText(title, text);
    box->hideCancelButton();
    box->exec();
}

void EntranceEnvironment::toast(const QString &text, int durationMs) const
{
    if (showToast) {
        showToast(text, durationMs);
    } else {
        SToast::instance()->setMessageVDuration(text, durationMs);
    }
}

double EntranceEnvironment::scale() const
{
    return dpiScale ? dpiScale() : ::dpiScale();
}

int EntranceEnvironment::scaled(int designSize) const
{
    return int(designSize * scale());
}

int EntranceEnvironment::rounded(int designSize) const
{
    return int(std::lround(designSize * scale()));
}
