#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <deque>
#include <memory>

class QTextDocument;

// Draws the chat list's entries as rich text: each item's display text is the
// entry's HTML, laid out at the item's width so that long texts wrap.
class CMsgItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Laid-out entries kept: more than a tall list shows at once.
    static constexpr int kKeptDocuments = 48;

    using QStyledItemDelegate::QStyledItemDelegate;
    ~CMsgItemDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    struct Laid
    {
        QString html;
        int width = 0;
        QFont font;
        std::unique_ptr<QTextDocument> document;
    };

    // The entry's document: the view's font, the option's width; emoticons
    // come from our own image set. A row is measured and then painted, and the
    // rows on screen are painted again and again: the documents laid out last
    // are kept, so that each is laid out once.
    QTextDocument &document(const QStyleOptionViewItem &option) const;

    mutable std::deque<Laid> m_kept; // the most recently used first
};
