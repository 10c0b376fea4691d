/*
 * Clears the focus flag on a copy of the style option before the standard painting, since the
 * option passed in is const.
 */
#include "nofocusframedelegate.h"

NoFocusFrameDelegate::NoFocusFrameDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void NoFocusFrameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    if (copy.state & QStyle::State_HasFocus) {
        copy.state &= ~QStyle::State_HasFocus;
    }
    QStyledItemDelegate::paint(painter, copy, index);
}
