/*
 * Shows one stream in its own window and decides how that window may be closed. Each new stream
 * replaces the preview child, and every close attempt passes through closeEvent(), which refuses
 * until m_allowClose is set. Escape and double click either close the window or switch full
 * screen, depending on the display mode.
 */
#include "screenpreview.h"

#include "media/previewwidget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 700;
} // namespace

ScreenPreview::ScreenPreview(QWidget *parent)
    : Widget(parent)
{
    // An accepted close deletes the window, so create it with new and don't use the pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowTitle(tr("Talmire") + tr("Preview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Centres the window on the second screen: 900x700 on 1920x1080 gives dx = 510 and dy = 190,
    // and trimming both sides leaves 900x700.
    if (screens.size() >= 2) {
        const QRect screen = screens.at(1)->geometry();
        const int dx = (screen.width() - width()) / 2;
        const int dy = (screen.height() - height()) / 2;
        setGeometry(screen.adjusted(dx, dy, -dx, -dy));
    }
}

ScreenPreview::~ScreenPreview()
{
    // Sent from the destructor, so it also comes when the window is deleted without a close.
    emit sigClosed();
}

void ScreenPreview::setStream(const TmStreamInfo &stream, bool audio, bool video)
{
    // The same stream keeps its running preview, and audio and video are then ignored.
    if (m_preview && m_preview->streamId() == stream.streamId) {
        return;
    }
    if (m_preview) {
        m_preview->deleteLater();
    }
    m_preview = new PreviewWidget(this, true);
    m_preview->setStreamInfo(stream);
    m_preview->setVideoStreamLayer(1);
    m_preview->updateAudioStreamStatus(audio);
    m_preview->updateVideoStreamStatus(video);
    // Lets double clicks through to this window, which handles them.
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(m_preview);
}

void ScreenPreview::allowClose()
{
    m_allowClose = true;
}

void ScreenPreview::setFullScreenDisplay()
{
    // Needed because Escape and double click end this mode through close(), which closeEvent()
    // would otherwise refuse.
    m_allowClose = true;
    m_fullScreenDisplay = true;
}

void ScreenPreview::closeEvent(QCloseEvent *event)
{
    if (m_allowClose) {
        event->accept();
        return;
    }
    event->ignore();
    emit sigClosing();
}

void ScreenPreview::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        Widget::keyPressEvent(event);
        return;
    }
    if (m_fullScreenDisplay) {
        close();
    } else if (isFullScreen()) {
        showNormal();
    }
}

void ScreenPreview::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_fullScreenDisplay) {
        close();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (isFullScreen()) {
            showNormal();
        } else {
            showFullScreen();
        }
    }
}
