/*
 * Sets up a render view that leaves context menu requests to its parent, and logs a critical
 * message if its stream is no longer registered on destruction.
 */
#include "previewwidget.h"

#include "media/videorendermanager.h"

#include <QDebug>

PreviewWidget::PreviewWidget(QWidget *parent, bool hardware)
    : VideoRenderWidget(parent, hardware)
{
    setObjectName(QStringLiteral("PreviewWidget"));
    setContextMenuPolicy(Qt::NoContextMenu);
}

PreviewWidget::~PreviewWidget()
{
    if (!VideoRenderManager::instance()->findRenderByStreamId(streamId())) {
        qCritical() << "should not happend!!!";
    }
}
