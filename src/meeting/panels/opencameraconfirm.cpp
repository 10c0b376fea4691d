#include "meeting/panels/opencameraconfirm.h"

#include "widgets/windowretirer.h"

OpenCameraConfirm *OpenCameraConfirm::s_instance = nullptr;

OpenCameraConfirm::OpenCameraConfirm(const json &request, QWidget *parent)
    : OpenDeviceConfirm(request, QStringLiteral("OpenCameraConfirmInner"), parent)
{
    setTexts(tr("OpenCameraConfirm"), tr("The host asks you to turn on the camera"), tr("Accept"),
             tr("Reject"));
}

OpenCameraConfirm::~OpenCameraConfirm()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

OpenCameraConfirm *OpenCameraConfirm::showConfirm(const json &request, QWidget *parent)
{
    // A prompt that has answered is on its way out, and one of a meeting that
    // is over answers nobody: a new request gets a new prompt.
    if (!s_instance || !s_instance->isPending()) {
        if (s_instance && !s_instance->isAnswered()) {
            WindowRetirer::retire(s_instance);
        }
        s_instance = new OpenCameraConfirm(request, parent);
    }
    s_instance->show();
    s_instance->raise();
    return s_instance;
}
