/*
 * Builds the rich text of a chat entry without keeping any state. In build the names and the time
 * are escaped, the message goes through textHtml, and each part lands in its format with a font
 * size from scaledPx. shownPart works on raw text and belongs before build, since a cut after the
 * escaping could split an entity or a tag. emoticonResource reads back the image address that
 * textHtml writes, so both share the same directory and suffix.
 */
#include "chatmessagehtml.h"

#include <QRegularExpression>

#include <cmath>

namespace {
const QString kEmoticonDir = QStringLiteral("../Resources/emotions/");
const QString kEmoticonSuffix = QStringLiteral(".gif");
} // namespace

ChatMessageHtml::Formats ChatMessageHtml::sourceFormats()
{
    return {QString::fromLatin1(kSenderFormat), QString::fromLatin1(kTimeFormat),
            QString::fromLatin1(kTextFormat)};
}

int ChatMessageHtml::scaledPx(int size, double scale)
{
    // Rounds down: 14 px at a scale of 1.25 is 17.5 and gives 17.
    return static_cast<int>(std::floor(size * scale));
}

QString ChatMessageHtml::textHtml(const QString &text)
{
    static const QRegularExpression emoticon(QStringLiteral("\\[em_([0-9]*)\\]"));
    // Escaping leaves "[em_12]" as it is, so the code still matches afterwards; the other way
    // round the img tag itself would be escaped.
    QString html = text.toHtmlEscaped();
    html.replace(emoticon, QStringLiteral("<img src=") + kEmoticonDir + QStringLiteral("\\1")
                               + kEmoticonSuffix + QStringLiteral("  >"));
    return html;
}

// %3 is filled before the names go in, so a nickname that holds "%3" stays as typed.
QString ChatMessageHtml::build(const Entry &entry, double scale, const Formats &formats)
{
    // One multi-argument call: a name holding "%2" must not be filled again.
    const QString sender
        = QString(formats.sender)
              .replace(QStringLiteral("%3"), QString::number(scaledPx(kNameFontPx, scale)))
              .arg(entry.nickname.toHtmlEscaped(), entry.addressee.toHtmlEscaped());
    const QString time = formats.time.arg(entry.inputtime.toHtmlEscaped(),
                                          QString::number(scaledPx(kTimeFontPx, scale)));
    QString shown = textHtml(entry.title);
    if (!entry.cutMark.isEmpty()) {
        shown += QStringLiteral("\u2026<br><font color=\"#999999\">%1</font>")
                     .arg(entry.cutMark.toHtmlEscaped());
    }
    const QString text = formats.text.arg(shown, QString::number(scaledPx(kTextFontPx, scale)));
    QString html = QStringLiteral("%1\n%2\n%3\n").arg(sender, time, text);
    // Turns the line feeds typed in the message into breaks together with the three that separate
    // the lines.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

QString ChatMessageHtml::shownPart(const QString &text, int maxChars, bool *cut)
{
    const bool longer = text.size() > maxChars;
    if (cut) {
        *cut = longer;
    }
    if (!longer) {
        return text;
    }
    int length = maxChars;
    // With maxChars 5, four letters and an emoji (6 units) are cut to the 4 letters.
    if (length > 0 && text.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return text.left(length);
}

QString ChatMessageHtml::emoticonResource(const QString &source)
{
    if (!source.startsWith(kEmoticonDir) || !source.endsWith(kEmoticonSuffix)) {
        return {};
    }
    const QString digits = source.mid(kEmoticonDir.size(),
                                      source.size() - kEmoticonDir.size() - kEmoticonSuffix.size());
    if (digits.isEmpty()) {
        return {};
    }
    for (const QChar c : digits) {
        // isDigit also accepts digits of other scripts; the bound at '9' leaves 0 to 9.
        if (!c.isDigit() || c.unicode() > '9') {
            return {};
        }
    }
    return QStringLiteral(":/Resources/emotions/") + digits + QStringLiteral(".png");
}
