#pragma once

#include "meeting/panels/opendeviceconfirm.h"

// Answers the host's request to turn on the camera ("require_camera").
// One prompt at a time: showConfirm opens it, or shows the open one again,
// which keeps answering the first request.
class OpenCameraConfirm : public OpenDeviceConfirm
{
    Q_OBJECT

public:
    OpenCameraConfirm(const json &request, QWidget *parent = nullptr);
    ~OpenCameraConfirm() override;

    // Creates the prompt for request unless one is open, then shows and raises it.
    static OpenCameraConfirm *showConfirm(const json &request, QWidget *parent = nullptr);
    // The open prompt, or null.
    static OpenCameraConfirm *instance() { return s_instance; }

private:
    static OpenCameraConfirm *s_instance;
};
