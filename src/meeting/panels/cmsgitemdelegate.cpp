#include "cmsgitemdelegate.h"

#include "chatmessagehtml.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace {
// Resolves the entries' emoticon addresses to our own images; anything else
// (an image address typed by someone is escaped and never gets here) loads
// nothing.
class ChatEntryDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource) {
            return {};
        }
        const QString path = ChatMessageHtml::emoticonResource(name.toString());
        if (path.isEmpty()) {
            return {};
        }
        const QImage image(path);
        return image.isNull() ? QVariant() : QVariant(image);
    }
};
} // namespace

void CMsgItemDelegate::layOut(QTextDocument &document, const QStyleOptionViewItem &option)
{
    document.setDefaultFont(option.font);
    document.setHtml(option.text);
    document.setTextWidth(option.rect.width());
}

QSize CMsgItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    ChatEntryDocument document;
    layOut(document, opt);
    return QSize(static_cast<int>(document.idealWidth()),
                 static_cast<int>(document.size().height()));
}

void CMsgItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    ChatEntryDocument document;
    layOut(document, opt);

    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);

    painter->save();
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    QAbstractTextDocumentLayout::PaintContext context;
    // The item's foreground (white) is the entry's default colour.
    context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Text));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}
