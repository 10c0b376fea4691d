/*
 * Measures and paints list items through laid-out text documents. sizeHint and paint each complete
 * a copy of the option with initStyleOption and ask document() for the layout that fits its text,
 * width and font, so both can share one. document() keeps the results in m_kept, which is mutable
 * because both callers are const; a reference it returns holds only until later calls push that
 * entry out. Images in the HTML are loaded by ChatEntryDocument from a set shared by all
 * documents.
 */
#include "cmsgitemdelegate.h"

#include "chatmessagehtml.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace {
constexpr int kKeptImages = 256;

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
        // Decoded once for all entries (GUI thread only). Codes come from
        // other people's texts, any number of them: the set is bounded.
        static QHash<QString, QImage> images;
        auto it = images.find(path);
        if (it == images.end()) {
            // The whole set is dropped, not one entry: the 257th distinct path empties it and
            // becomes the first of a new set. Images handed out before stay valid, since QImage
            // shares its data by reference count.
            if (images.size() >= kKeptImages) {
                images.clear();
            }
            it = images.insert(path, QImage(path));
        }
        // A path that did not load stays in the set as a null image, so it is not tried again at
        // each layout.
        return it->isNull() ? QVariant() : QVariant(*it);
    }
};
} // namespace

CMsgItemDelegate::~CMsgItemDelegate() = default;

QTextDocument &CMsgItemDelegate::document(const QStyleOptionViewItem &option) const
{
    const int width = option.rect.width();
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        // All three must match, because each of them changes the line breaks or the look of the
        // entry.
        if (it->width == width && it->html == option.text && it->font == option.font) {
            if (it != m_kept.begin()) {
                // Moved out before the erase, which destroys the element. Only the pointer moves;
                // the document keeps its address.
                Laid found = std::move(*it);
                m_kept.erase(it);
                m_kept.push_front(std::move(found));
            }
            return *m_kept.front().document;
        }
    }
    auto document = std::make_unique<ChatEntryDocument>();
    document->setDefaultFont(option.font);
    document->setHtml(option.text);
    document->setTextWidth(width);
    // Makes room before the insertion, so the count never exceeds kKeptDocuments: with 48 kept,
    // the one unused for longest goes and the new one makes 48 again.
    if (int(m_kept.size()) >= kKeptDocuments) {
        m_kept.pop_back();
    }
    m_kept.push_front(Laid{option.text, width, option.font, std::move(document)});
    return *m_kept.front().document;
}

QSize CMsgItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument &laid = document(opt);
    // The height is that of the text wrapped at the option's width, so the hint fits only if the
    // row is painted at that same width.
    return QSize(static_cast<int>(laid.idealWidth()), static_cast<int>(laid.size().height()));
}

void CMsgItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument &laid = document(opt);

    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    // The style draws the background and the selection; with the text left in, it would print the
    // raw HTML as well. This has to come after document(), which uses the text as its key.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);

    painter->save();
    // The document draws from its own origin, so the painter is moved to the text's corner and the
    // clip is given in the moved coordinates.
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    QAbstractTextDocumentLayout::PaintContext context;
    // The item's foreground (white) is the entry's default colour.
    context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Text));
    laid.documentLayout()->draw(painter, context);
    painter->restore();
}
