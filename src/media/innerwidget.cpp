/*
 * Paints a view's texts and badges from what the view reports at that moment, keeping no copy of
 * its own. paintEvent only supplies a painter and the widget's rectangle; paintOverlay is static,
 * so a caller with another painter gets the same picture. The centred name depends on video alone,
 * while the badge and the shared screen's box also need showInfo.
 */
#include "innerwidget.h"

#include "media/renderinnerwidget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kShade(0, 0, 0, 100);
constexpr int kBadgeHeight = 20;
constexpr int kMuteSize = 14;
constexpr int kMuteTop = 5;
constexpr int kNameGap = 3;
constexpr int kInfoBoxHeight = 30;
constexpr int kInfoPadding = 18;
// Just under half the box height of 30, so the ends come out almost as half circles.
constexpr qreal kInfoRadius = 14.9;

// Sized in pixels, not points, to keep the text in step with the badge and box heights, which are
// pixels too.
QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

InnerWidget::InnerWidget(RenderInnerWidget *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    // Mouse events go on to the widget beneath instead of ending at the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void InnerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOverlay(painter, rect(), *m_view);
}

void InnerWidget::paintOverlay(QPainter &painter, const QRect &rect, const RenderInnerWidget &view)
{
    // The painter may be the caller's own; the restore at the end gives back its pen, brush, font
    // and hints.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::HighQualityAntialiasing
                           | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::white);
    const QString name = view.displayName();

    if (!view.videoEnabled()) {
        painter.setFont(pixelFont(QStringLiteral("Source Han Sans SC"), 18, true));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, name);
    }

    if (view.showInfo()) {
        const bool share = view.innerStreamId().contains(QLatin1String("screenshare"));
        // With video off and sound on there is no badge: the name already stands in the centre and
        // there is no mute mark to show.
        if (!share && (view.videoEnabled() || !view.audioEnabled())) {
            const QFont font = pixelFont(QStringLiteral("Microsoft YaHei"),
                                         view.normalInfo() ? 14 : 10);
            const QFontMetrics metrics(font);
            // QRect's bottom is top + height - 1, hence the + 1: in a view 100 high the badge
            // starts at 99 - 20 + 1 = 80 and ends on the last row. The width starts at 0 and grows
            // by each part shown, so a muted view with a 50 pixel name gets 14 + 50 + 3 = 67.
            QRect badge(rect.left(), rect.bottom() - kBadgeHeight + 1, 0, kBadgeHeight);
            if (!view.audioEnabled()) {
                badge.setWidth(badge.width() + kMuteSize);
            }
            if (view.videoEnabled()) {
                badge.setWidth(badge.width() + metrics.horizontalAdvance(name) + kNameGap);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(kShade);
            painter.drawRect(badge);
            painter.setPen(Qt::white);
            QRect textArea = badge;
            if (!view.audioEnabled()) {
                // Loaded at the first muted badge, since a QPixmap needs the application object to
                // exist.
                static const QPixmap mute(QStringLiteral(":/Resources/main/render/mute.png"));
                painter.drawPixmap(QRect(badge.left(), badge.top() + kMuteTop, kMuteSize, kMuteSize),
                                   mute);
                // setLeft keeps the right edge, so the area shrinks to what the mark leaves free.
                textArea.setLeft(textArea.left() + kMuteSize);
            }
            if (view.videoEnabled()) {
                painter.setFont(font);
                painter.drawText(textArea.translated(kNameGap, 0),
                                 Qt::AlignCenter | Qt::TextSingleLine, name);
            }
        } else if (share && !view.infoText().isEmpty()) {
            const QFont font = pixelFont(QStringLiteral("Microsoft YaHei"), 14);
            const QFontMetrics metrics(font);
            const int textWidth = metrics.horizontalAdvance(view.infoText());
            // Flush with the right edge: a text 100 wide makes a box of 136, which in a view 640
            // wide from 0 starts at 639 + 1 - 136 = 504.
            const QRect box(rect.right() + 1 - (textWidth + 2 * kInfoPadding), rect.top(),
                            textWidth + 2 * kInfoPadding, kInfoBoxHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kShade);
            painter.drawRoundedRect(box, kInfoRadius, kInfoRadius);
            painter.setPen(Qt::white);
            painter.setFont(font);
            painter.drawText(box.adjusted(kInfoPadding, 0, -kInfoPadding, 0),
                             Qt::AlignCenter | Qt::TextSingleLine, view.infoText());
        }
    }
    painter.restore();
}
