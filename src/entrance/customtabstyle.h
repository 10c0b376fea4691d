#pragma once

#include <QProxyStyle>

// The tab bar of the personal settings dialog: every tab the same size, its
// label always horizontal (also on a vertical bar), the selected one on a
// light-blue block. Wraps the application's style for everything else.
class CustomTabStyle : public QProxyStyle
{
    Q_OBJECT

public:
    static constexpr int kTabWidth = 90;
    static constexpr int kTabHeight = 44;
    // The selected block leaves this much of the tab free on every side.
    static constexpr int kSelectedInset = 6;

    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};
