/*
 * Draws a frame as one textured quad: render checks the planes, sizes three luminance textures,
 * has updateVertices fit the quad to the view, then uploads and draws. initialize must have built
 * the program first, or render returns -1. The setters only store values, which the next render
 * picks up. The vertex table has five floats per corner, position first and texture coordinate
 * after it, and the attribute arrays read it in place.
 */
#include "i420glrenderer.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

using agora::media::IVideoFrame;

namespace {

constexpr int kDefaultFrameWidth = 640;
constexpr int kDefaultFrameHeight = 360;
constexpr int kStrideFloats = 5;

const char *kVertexShader = R"(
attribute vec4 aPosition;
attribute vec2 aTextureCoord;
varying vec2 vTextureCoord;
void main()
{
    gl_Position = aPosition;
    vTextureCoord = aTextureCoord;
}
)";

// Full-range conversion. GLSL fills a mat3 column by column, so the result is r = y + 1.4075 v, g
// = y - 0.3455 u - 0.7169 v and b = y + 1.779 u. With u and v at 0 after the shift by 0.5, all
// three equal y, which is grey.
const char *kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D Ytex;
uniform sampler2D Utex;
uniform sampler2D Vtex;
varying vec2 vTextureCoord;
void main()
{
    float y = texture2D(Ytex, vTextureCoord).r;
    float u = texture2D(Utex, vTextureCoord).r - 0.5;
    float v = texture2D(Vtex, vTextureCoord).r - 0.5;
    vec3 rgb = mat3(1.0, 1.0, 1.0,
                    0.0, -0.3455, 1.779,
                    1.4075, -0.7169, 0.0) * vec3(y, u, v);
    gl_FragColor = vec4(rgb, 1.0);
}
)";

} // namespace

I420GLRenderer::I420GLRenderer(int viewWidth, int viewHeight)
    : m_viewWidth(viewWidth)
    , m_viewHeight(viewHeight)
{
    updateVertices(kDefaultFrameWidth, kDefaultFrameHeight);
}

I420GLRenderer::~I420GLRenderer()
{
    if (QOpenGLContext::currentContext()) {
        // The three names are generated together, so the first speaks for all. A non-zero name
        // also means that render has run, and with it initialize, so the GL functions are
        // resolved.
        if (m_textures[0] != 0) {
            glDeleteTextures(3, m_textures);
        }
    }
    delete m_program;
}

void I420GLRenderer::initialize(int width, int height)
{
    // A repeated call returns before the size is stored; later size changes go through
    // setViewSize.
    if (m_program) {
        return;
    }
    initializeOpenGLFunctions();
    m_program = new QOpenGLShaderProgram;
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_program->link();
    setViewSize(width, height);
}

void I420GLRenderer::setDevicePixelRatio(qreal ratio)
{
    m_devicePixelRatio = ratio > 0 ? ratio : 1.0;
}

void I420GLRenderer::setViewSize(int width, int height)
{
    m_viewWidth = width;
    m_viewHeight = height;
}

void I420GLRenderer::setRotation(int rotation, bool mirrored)
{
    m_rotation = rotation;
    m_mirrored = mirrored;
}

// Fills both halves of the vertex table: the positions shrink the quad to the fitted part of the
// view, the texture coordinates carry rotation and mirroring. The rotation in use is the one last
// given to setRotation.
void I420GLRenderer::updateVertices(int frameWidth, int frameHeight)
{
    int d = m_rotation;
    // Brings a negative turn to the form the table below is chosen by: -90 becomes 270.
    if (d < 0) {
        d += 360;
    }
    int fw = frameWidth;
    int fh = frameHeight;
    // A quarter turn shows the frame's height across the view, so the sides change places before
    // the ratios are taken.
    if (d != 0 && d != 180) {
        std::swap(fw, fh);
    }
    // The fallbacks keep the ratio below from dividing by zero.
    if (fw <= 0) {
        fw = kDefaultFrameWidth;
    }
    if (fh <= 0) {
        fh = kDefaultFrameHeight;
    }
    const int vw = m_viewWidth;
    const int vh = m_viewHeight;
    // Without a view size the positions stay as they were; the texture coordinates are still set.
    if (vw > 0 && vh > 0) {
        const float rf = float(fh) / float(fw);
        const float rv = float(vh) / float(vw);
        float left = -1.f;
        float right = 1.f;
        float bottom = -1.f;
        float top = 1.f;
        // The frame is taller in proportion than the view: full height, bars left and right. A 100
        // by 200 frame in a 400 by 200 view has rf 2 and rv 0.5, so shown is 100, margin 0.375,
        // and the quad runs from -0.25 to 0.25.
        if (rf > rv) {
            const int shown = int(vh / rf);
            const float margin = float(vw - shown) / vw / 2;
            left = 2 * margin - 1;
            right = 1 - 2 * margin;
        } else if (rv > rf) {
            // The frame is wider in proportion: bars above and below. A 200 by 100 frame in a 200
            // by 200 view gives shown 100 and margin 0.25, so the quad runs from -0.5 to 0.5.
            const int shown = int(vw * rf);
            const float margin = float(vh - shown) / vh / 2;
            bottom = 2 * margin - 1;
            top = 1 - 2 * margin;
        }
        // Counter-clockwise from the bottom left; the coordinate table, the mirror swap and the
        // draw indices all count the corners in this order.
        const float positions[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (int i = 0; i < 4; ++i) {
            m_vertices[i * kStrideFloats + 0] = positions[i][0];
            m_vertices[i * kStrideFloats + 1] = positions[i][1];
            m_vertices[i * kStrideFloats + 2] = 0.f;
        }
    }
    static const float kCoords[4][4][2] = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, // 0 and any other value
        {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, // 90
        {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, // 180
        {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, // 270
    };
    const int row = d == 90 ? 1 : d == 180 ? 2 : d == 270 ? 3 : 0;
    for (int i = 0; i < 4; ++i) {
        int from = i;
        // Each corner takes the coordinate of its horizontal neighbour, which mirrors left to
        // right as seen on screen, whatever the rotation.
        if (m_mirrored) {
            static const int kSwap[4] = {1, 0, 3, 2};
            from = kSwap[i];
        }
        m_vertices[i * kStrideFloats + 3] = kCoords[row][from][0];
        m_vertices[i * kStrideFloats + 4] = kCoords[row][from][1];
    }
}

// Fills a texture whose storage render has already sized, and relies on the unpack alignment of 1
// set there. A plane with padding goes up row by row, because OpenGL ES 2 has no setting for a row
// length that differs from the width.
void I420GLRenderer::uploadPlane(int unit, const unsigned char *data, int width, int rows,
                                 int stride)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, m_textures[unit]);
    if (width == stride) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
        return;
    }
    for (int i = 0; i < rows; ++i) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, i, width, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                        data + size_t(stride) * i);
    }
}

// Returns 0 once the frame is drawn and -1 when it is refused. The checks all come before the
// first state change and the clear, so a refused frame leaves the previous picture alone.
int I420GLRenderer::render(const IVideoFrame &frame)
{
    if (frame.IsZeroSize()) {
        return -1;
    }
    if (!m_program) {
        return -1;
    }
    const int position = m_program->attributeLocation("aPosition");
    const int coord = m_program->attributeLocation("aTextureCoord");
    // A program that did not link reports -1 for its attributes, so a shader failure ends here.
    if (position < 0 || coord < 0) {
        return -1;
    }
    const int w = frame.width();
    const int h = frame.height();
    // Odd sizes keep their last chroma column and row.
    const int cw = (w + 1) / 2;
    // A frame of 5 by 3 has chroma planes of 3 by 2.
    const int ch = (h + 1) / 2;
    const unsigned char *planes[3] = {frame.buffer(IVideoFrame::Y_PLANE),
                                      frame.buffer(IVideoFrame::U_PLANE),
                                      frame.buffer(IVideoFrame::V_PLANE)};
    const int strides[3] = {frame.stride(IVideoFrame::Y_PLANE), frame.stride(IVideoFrame::U_PLANE),
                            frame.stride(IVideoFrame::V_PLANE)};
    const int widths[3] = {w, cw, cw};
    const int rows[3] = {h, ch, ch};
    for (int i = 0; i < 3; ++i) {
        // The uploads read up to stride times rows bytes from each plane, so a buffer that claims
        // less is refused. The product is taken in 64 bits to keep large sizes from overflowing.
        if (!planes[i] || strides[i] < widths[i]
            || frame.allocated_size(IVideoFrame::PLANE_TYPE(i)) < int64_t(strides[i]) * rows[i]) {
            return -1;
        }
    }

    m_program->bind();
    m_program->enableAttributeArray(position);
    m_program->enableAttributeArray(coord);
    // Only the address is handed over here; the floats are read at the draw call, so the
    // updateVertices further down still counts for this frame.
    m_program->setAttributeArray(position, GL_FLOAT, m_vertices.data(), 3,
                                 kStrideFloats * sizeof(float));
    m_program->setAttributeArray(coord, GL_FLOAT, m_vertices.data() + 3, 2,
                                 kStrideFloats * sizeof(float));
    m_program->setUniformValue("Ytex", 0);
    m_program->setUniformValue("Utex", 1);
    m_program->setUniformValue("Vtex", 2);
    glViewport(0, 0, qRound(m_viewWidth * m_devicePixelRatio),
               qRound(m_viewHeight * m_devicePixelRatio));

    // The quad covers only the fitted part, and this clear is what paints the bars around it.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);

    if (m_textures[0] == 0) {
        glGenTextures(3, m_textures);
    }
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        // Storage is made anew for each frame, so a change of frame size needs no path of its own.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, widths[i], rows[i], 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter wants mipmaps, and OpenGL ES 2 samples sizes that are no
        // power of two only with clamped edges; without these settings the texture could read as
        // black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_frameWidth = w;
    m_frameHeight = h;

    updateVertices(w, h);

    // Rows of any width are tightly packed bytes: the default alignment of 4
    // would skew every row whose width is not a multiple of 4.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        uploadPlane(i, planes[i], widths[i], rows[i], strides[i]);
    }
    // Put back so that other drawing in this context finds its own setting.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    // Two triangles that share the diagonal from the bottom left to the top right corner.
    static const GLubyte kIndices[6] = {0, 3, 2, 0, 2, 1};
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, kIndices);

    m_program->disableAttributeArray(position);
    m_program->disableAttributeArray(coord);
    m_program->release();
    glActiveTexture(GL_TEXTURE0);
    return 0;
}
