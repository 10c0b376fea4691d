#include "meeting/panels/openmicrophoneconfirm.h"

#include "widgets/windowretirer.h"

OpenMicrophoneConfirm *OpenMicrophoneConfirm::s_instance = nullptr;

OpenMicrophoneConfirm::OpenMicrophoneConfirm(const json &request, QWidget *parent)
    : OpenDeviceConfirm(request, QStringLiteral("OpenMicrophoneConfirmInner"), parent)
{
    setTexts(tr("OpenMicrophoneConfirm"), tr("The host asks you to turn on the microphone"),
             tr("Accept"), tr("Reject"));
}

OpenMicrophoneConfirm::~OpenMicrophoneConfirm()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

OpenMicrophoneConfirm *OpenMicrophoneConfirm::showConfirm(const json &request, QWidget *parent)
{
    // A prompt that has answered is on its way out, and one of a meeting that
    // is over answers nobody: a new request gets a new prompt.
    if (!s_instance || !s_instance->isPending()) {
        if (s_instance && !s_instance->isAnswered()) {
            WindowRetirer::retire(s_instance);
        }
        s_instance = new OpenMicrophoneConfirm(request, parent);
    }
    s_instance->show();
    s_instance->raise();
    return s_instance;
}
