#pragma once

#include <QStyledItemDelegate>

class QTextDocument;

// Draws the chat list's entries as rich text: each item's display text is the
// entry's HTML, laid out at the item's width so that long texts wrap.
class CMsgItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    // The entry's document: the view's font, the option's width; emoticons
    // come from our own image set.
    static void layOut(QTextDocument &document, const QStyleOptionViewItem &option);
};
