/*
 * Keeps a hint as real document text and swaps it with the focus: setPlaceholderText and
 * focusOutEvent write it into an empty box, focusInEvent clears it. A null m_placeholder turns the
 * swapping off. Since toPlainText returns the hint too, a reader of the text has to ask
 * isShowingPlaceholder first.
 */
#include "customcolorplaceholdertextedit.h"

namespace {
QString hintHtml(const QString &color, const QString &text)
{
    // Escaped so that toPlainText gives back the very text the comparisons with m_placeholder
    // need.
    return QStringLiteral("<font size=\"3\" color=\"#%1\">%2</font>")
        .arg(color, text.toHtmlEscaped());
}
} // namespace

CustomColorPlaceholderTextEdit::CustomColorPlaceholderTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
}

void CustomColorPlaceholderTextEdit::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    if (toPlainText().isEmpty()) {
        // The colour is read here, so a change of colour does not recolour a hint already shown.
        setHtml(hintHtml(m_color, m_placeholder));
    }
}

bool CustomColorPlaceholderTextEdit::isShowingPlaceholder() const
{
    return !m_placeholder.isNull() && !hasFocus() && toPlainText() == m_placeholder;
}

void CustomColorPlaceholderTextEdit::focusInEvent(QFocusEvent *event)
{
    if (!m_placeholder.isNull()) {
        const QString text = toPlainText();
        if (text.isEmpty() || text == m_placeholder) {
            clear();
        }
    }
    QTextEdit::focusInEvent(event);
}

void CustomColorPlaceholderTextEdit::focusOutEvent(QFocusEvent *event)
{
    if (!m_placeholder.isNull() && toPlainText().isEmpty()) {
        setHtml(hintHtml(m_color, m_placeholder));
    }
    QTextEdit::focusOutEvent(event);
}
