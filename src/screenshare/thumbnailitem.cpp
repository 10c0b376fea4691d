#include "thumbnailitem.h"

#include "dpisize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const char kBadgeImage[] = ":/Resources/share/cornor_zh.png";
constexpr qreal kHighlightRadius = 9.8;
constexpr int kHighlightPen = 4;
const QColor kHighlightColor(10, 132, 254);

// Shows its whole text cut to its width with an ellipsis, as plain text.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, int(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

ThumbnailItem::ThumbnailItem(const ThumbnailInfo &info, QWidget *parent)
    : QWidget(parent)
    , m_info(info)
{
    setFixedSize(dpiSize(kWidth, kHeight));

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("label_thumbnail"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFixedSize(dpiSize(kPreviewWidth, kPreviewHeight));

    m_icon = new QLabel(this);
    m_icon->setScaledContents(true);
    m_icon->setFixedSize(dpiSize(kIconSize, kIconSize));

    m_title = new ElidedLabel(this);
    m_title->setObjectName(QStringLiteral("ThumbnailItem_ScreenShareLabel"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout;
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    auto *layout = new QVBoxLayout(this);
    const int margin = scaled(kMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    layout->addLayout(row);

    if (!m_info.icon.isNull()) {
        m_icon->setPixmap(QPixmap::fromImage(m_info.icon));
    }
    setPreviewImage(m_info.preview);
    m_title->setText(shownTitleOf(m_info.title));

    if (m_info.isScreen) {
        auto *badge = new QLabel(this);
        const QPixmap picture(QString::fromLatin1(kBadgeImage));
        badge->setPixmap(picture);
        badge->setFixedSize(picture.size());
        badge->setAutoFillBackground(true);
        QPalette palette = badge->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        badge->setPalette(palette);
        badge->move(scaled(kBadgeRight) - picture.width(), scaled(kBadgeTop));
        badge->raise();
    }
}

QString ThumbnailItem::shownTitleOf(const QString &title) const
{
    // The desktop's title carries the screen behind the separator; people see the name.
    if (m_info.isScreen) {
        const int separator = title.indexOf(QLatin1String(kScreenSeparator));
        if (separator >= 0) {
            return title.left(separator);
        }
    }
    return title;
}

QString ThumbnailItem::shownTitle() const
{
    return m_title->text();
}

void ThumbnailItem::select()
{
    m_highlight = true;
    emit sigItemSelected(m_info.winID, m_info.thumbnailID);
    update();
}

void ThumbnailItem::updateHighlight(ZadeWindowHandle winID, int thumbnailID)
{
    m_highlight = winID == m_info.winID && thumbnailID == m_info.thumbnailID;
    update();
}

void ThumbnailItem::setIconImage(const QImage &image)
{
    if (!image.isNull()) {
        m_icon->setPixmap(QPixmap::fromImage(image));
    }
}

void ThumbnailItem::setPreviewImage(const QImage &image)
{
    if (!image.isNull()) {
        setPreviewPixmap(QPixmap::fromImage(image));
    }
}

void ThumbnailItem::setPreviewPixmap(const QPixmap &pixmap)
{
    if (!pixmap.isNull()) {
        m_preview->setPixmap(
            pixmap.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void ThumbnailItem::setTitle(const QString &title)
{
    m_title->setText(shownTitleOf(title));
    m_title->update();
}

QRect ThumbnailItem::previewRectIn(QWidget *ancestor) const
{
    if (!ancestor) {
        return QRect();
    }
    return QRect(m_preview->mapTo(ancestor, QPoint(0, 0)), m_preview->size());
}

void ThumbnailItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        select();
    }
    QWidget::mousePressEvent(event);
}

void ThumbnailItem::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit sigPositonChanged();
}

void ThumbnailItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit sigPositonChanged();
}

void ThumbnailItem::paintEvent(QPaintEvent *)
{
    if (!m_highlight) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kHighlightColor, kHighlightPen, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(kHighlightColor);
    painter.drawRoundedRect(rect(), kHighlightRadius, kHighlightRadius, Qt::AbsoluteSize);
}
