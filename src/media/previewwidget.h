#pragma once

#include "media/videorenderwidget.h"

// A render view without a context menu: settings previews and the single
// stream of the projector and full-screen windows.
class PreviewWidget : public VideoRenderWidget
{
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget *parent = nullptr, bool hardware = true);
    ~PreviewWidget() override;
};
