#include "qtimelabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const QColor kStripColor(155, 155, 155);
constexpr int kFontPointSize = 16;
constexpr double kOpacity = 0.75;
// The baseline sits this far left of the strip's centre line.
constexpr int kBaselineOffset = 8;
} // namespace

QTimeLabel::QTimeLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , m_text(text)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowOpacity(kOpacity);
}

void QTimeLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.fillRect(rect(), kStripColor);
    QFont font(QStringLiteral("Source Han Sans SC"));
    font.setPointSize(kFontPointSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Quarter turn clockwise: x runs down the strip, y runs leftwards.
    painter.rotate(90);
    const int textWidth = painter.fontMetrics().horizontalAdvance(m_text);
    painter.drawText(h / 2 - textWidth / 2, kBaselineOffset - w / 2, m_text);
}
