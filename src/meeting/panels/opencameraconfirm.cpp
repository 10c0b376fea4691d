#include "meeting/panels/opencameraconfirm.h"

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
    // A prompt that has answered is on its way out; a new request gets a new one.
    if (!s_instance || s_instance->isAnswered()) {
        s_instance = new OpenCameraConfirm(request, parent);
    }
    s_instance->show();
    s_instance->raise();
    return s_instance;
}
