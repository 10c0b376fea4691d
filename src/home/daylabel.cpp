/*
 * Paints a day number itself and reports presses on it. The setters and the enter and leave events
 * change state and trigger a repaint, and paintEvent derives the look from the flags and the type.
 * The type lives only in the dynamic property, which painting, hovering and clicks all read.
 */
#include "daylabel.h"

#include <QPainter>
#include <QVariant>

namespace {

constexpr int kMarkRadius = 12;

} // namespace

DayLabel::DayLabel(QWidget *parent)
    : QLabel(parent)
{
    // Without this, type() would turn the missing property into 0, which is PrevMonth.
    setProperty("type", static_cast<int>(WorkDay));
}

int DayLabel::type() const
{
    return property("type").toInt();
}

void DayLabel::setDay(int day)
{
    m_day = day;
    setText(QString::number(day));
}

void DayLabel::setType(int type)
{
    setProperty("type", type);
    if (type == PrevMonth || type == NextMonth) {
        // Cells of neighbouring months take no hover, so one retyped under the pointer loses its
        // highlight.
        m_hover = false;
    }
    update();
}

void DayLabel::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void DayLabel::mousePressEvent(QMouseEvent *event)
{
    // Directly connected slots run before the base handler, so they must not delete this label.
    emit signalClicked(type(), m_day);
    QLabel::mousePressEvent(event);
}

void DayLabel::enterEvent(QEvent *event)
{
    const int t = type();
    if (t != PrevMonth && t != NextMonth) {
        m_hover = true;
        update();
    }
    QLabel::enterEvent(event);
}

void DayLabel::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QLabel::leaveEvent(event);
}

void DayLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // QRectF gives the true middle: 15 for a cell 30 wide, where QRect::center() gives 14.
    const QPointF centre = QRectF(rect()).center();
    const QColor accent(QStringLiteral("#117dd9"));
    QColor textColor(QStringLiteral("#000000"));
    // Hover and selection win over the type: a selected Today gets the filled disc and white
    // digits.
    if (m_hover || m_selected) {
        painter.setPen(QPen(accent, 1));
        painter.setBrush(accent);
        painter.drawEllipse(centre, kMarkRadius, kMarkRadius);
        textColor = QColor(QStringLiteral("#ffffff"));
    } else {
        switch (type()) {
        case Today:
            painter.setPen(QPen(accent, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, kMarkRadius, kMarkRadius);
            break;
        case PrevMonth:
        case NextMonth:
            textColor = QColor(QStringLiteral("#2360bc"));
            break;
        case WeekendDay:
            textColor = QColor(QStringLiteral("#00caff"));
            break;
        default:
            break;
        }
    }
    painter.setPen(QPen(textColor, 1));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
