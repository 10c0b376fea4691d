#pragma once

#include <QTextEdit>

// A multi-line input that shows a hint in a colour of its own while it is
// empty and not focused. The hint is the document's content, so the box takes
// it away on focus and puts it back when it loses the focus empty.
class CustomColorPlaceholderTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit CustomColorPlaceholderTextEdit(QWidget *parent = nullptr);

    // Shows the hint at once when the box is empty; a box holding text keeps it.
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return m_placeholder; }

    // Six hexadecimal digits, without "#".
    void setPlaceholderColor(const QString &color) { m_color = color; }
    QString placeholderColor() const { return m_color; }

    // True while the content is the hint and not something typed.
    bool isShowingPlaceholder() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_placeholder;
    QString m_color = QStringLiteral("7f7f7f");
};
