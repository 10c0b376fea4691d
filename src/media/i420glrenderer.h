#pragma once

#include "platform/rtc/rtcengine.h"

#include <QOpenGLFunctions>

#include <array>

class QOpenGLShaderProgram;

// Draws I420 frames with OpenGL: the three planes go up as luminance
// textures and the fragment shader converts to RGB. Fit with black bars,
// rotated and mirrored through the texture coordinates. Needs a current GL
// context for initialize, render and destruction.
class I420GLRenderer : protected QOpenGLFunctions
{
public:
    I420GLRenderer(int viewWidth, int viewHeight);
    ~I420GLRenderer();

    I420GLRenderer(const I420GLRenderer &) = delete;
    I420GLRenderer &operator=(const I420GLRenderer &) = delete;

    void initialize(int width, int height);
    bool isInitialized() const { return m_program != nullptr; }
    void setViewSize(int width, int height);
    // Framebuffer pixels per view pixel; the viewport is set in framebuffer
    // pixels, the fit is computed in view pixels.
    void setDevicePixelRatio(qreal ratio);
    void setRotation(int rotation, bool mirrored);
    int render(const agora::media::IVideoFrame &frame);

    // The vertex table (x, y, z, s, t per vertex) for the current sizes.
    const std::array<float, 20> &vertices() const { return m_vertices; }
    void updateVertices(int frameWidth, int frameHeight);

private:
    void uploadPlane(int unit, const unsigned char *data, int width, int rows, int stride);

    QOpenGLShaderProgram *m_program = nullptr;
    std::array<float, 20> m_vertices{};
    unsigned int m_textures[3] = {0, 0, 0};
    int m_frameWidth = -1;
    int m_frameHeight = -1;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    qreal m_devicePixelRatio = 1.0;
    int m_rotation = 0;
    bool m_mirrored = false;
};
