#include "buttontextfit.h"

#include "base/paths.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QToolButton>

namespace {
// Below this the text is no longer readable; it is elided instead.
constexpr int kMinButtonTextPixels = 9;
// Room kept between the text and the button's edges.
constexpr int kButtonTextMargin = 3;
} // namespace

void fitButtonText(QAbstractButton *button, int width, int reserved)
{
    if (!button->styleSheet().isEmpty()) {
        button->setStyleSheet(QString());
    }
    button->ensurePolished();
    int room = width - reserved - 2 * scaled(kButtonTextMargin);
    auto *tool = qobject_cast<QToolButton *>(button);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) {
        room -= button->iconSize().width() + scaled(kButtonTextMargin);
    }
    QFont font = button->font();
    int pixels = QFontInfo(font).pixelSize();
    const int floor = qMin(pixels, scaled(kMinButtonTextPixels));
    font.setPixelSize(pixels);
    while (pixels > floor && QFontMetrics(font).horizontalAdvance(button->text()) > room) {
        font.setPixelSize(--pixels);
    }
    if (pixels != QFontInfo(button->font()).pixelSize()) {
        button->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixels));
    }
}
