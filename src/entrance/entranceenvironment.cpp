/*
 * Gives the entrance windows one place for messages, questions and DPI scaling. Each call goes to
 * a replaceable function if one is set and otherwise to the real dialog, toast or system scale, so
 * callers need not know which is in use.
 */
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
    // Assigns into the existing object, so references obtained earlier stay valid but see every
    // replacement function dropped.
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

void EntranceEnvironment::toast(QWidget *over, const QString &text, int durationMs) const
{
    if (showToast) {
        showToast(over, text, durationMs);
    } else {
        SToast::instance()->setMessageVDuration(over, text, durationMs);
    }
}

bool EntranceEnvironment::ask(QWidget *over, const QString &title, const QString &question) const
{
    if (askQuestion) {
        return askQuestion(over, title, question);
    }
    auto *box = new MessageHandleWidget(MessageHandleWidget::TwoButtons, over);
    box->setText(title, question);
    // Blocks until the dialog ends; anything but acceptance, such as dismissing it, counts as no.
    return box->exec() == QDialog::Accepted;
}

void EntranceEnvironment::notice(QWidget *over, const QString &title, const QString &text) const
{
    if (showNotice) {
        showNotice(over, title, text);
        return;
    }
    auto *box = new MessageHandleWidget(MessageHandleWidget::Notice, over);
    box->setText(title, text);
    box->hideCancelButton();
    box->exec();
}

double EntranceEnvironment::scale() const
{
    // The leading :: is needed because the member of the same name hides the global function.
    return dpiScale ? dpiScale() : ::dpiScale();
}

int EntranceEnvironment::scaled(int designSize) const
{
    // Cuts the fraction, whereas rounded() goes to the nearest integer: 15 at a scale of 1.25 is
    // 18.75, giving 18 here and 19 there.
    return int(designSize * scale());
}

int EntranceEnvironment::rounded(int designSize) const
{
    return int(std::lround(designSize * scale()));
}
