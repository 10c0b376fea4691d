/*
 * Puts one checkable button into a bar of fixed size and reports through sigShowFullScreen the
 * state a click has left it in. onToggled brings text and icon in line with that state, and
 * resetFullScreenButton sets the state from outside. The bar changes no window itself; whoever
 * receives the signal has to do that.
 */
#include "floatfullscreenwidget.h"

#include "base/paths.h"
#include "widgets/buttontextfit.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {
const QString kRestoreIcon = QStringLiteral(":/Resources/public/widget_restore.png");
const QString kMiniIcon = QStringLiteral(":/Resources/public/widget_mini.png");
} // namespace

FloatFullScreenWidget::FloatFullScreenWidget(QWidget *parent)
    : Widget(parent)
{
    // Drawn by the window over the video area; a translucent native child
    // would show nothing on a desktop without compositing.
    setFixedSize(scaled(kDesignWidth), scaled(kDesignHeight));
    setObjectName(QStringLiteral("FloatFullScreenWidget"));
    // Native, so that it stays above the video area's native views.
    winId();

    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("fullScreenBtn"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setIcon(QIcon(kRestoreIcon));
    const int icon = scaled(kDesignIconSize);
    m_button->setIconSize(QSize(icon, icon));
    m_button->setText(tr("FullScreen"));
    // Follows every setText, because the texts and their translations differ in length while the
    // bar's width is fixed.
    fitButtonText(m_button, width());
    m_button->setCheckable(true);
    m_button->setChecked(false);
    layout->addWidget(m_button);
    setLayout(layout);

    // Connected to clicked and not to toggled: setChecked emits only the latter, so
    // resetFullScreenButton does not send sigShowFullScreen.
    connect(m_button, &QToolButton::clicked, this, &FloatFullScreenWidget::onToggled);
}

FloatFullScreenWidget::~FloatFullScreenWidget() = default;

void FloatFullScreenWidget::onToggled()
{
    // The button has already flipped when clicked arrives, so this is the new state: the first
    // click gives true.
    const bool checked = m_button->isChecked();
    m_button->setText(checked ? tr("ExitFull") : tr("FullScreen"));
    fitButtonText(m_button, width());
    m_button->setIcon(QIcon(checked ? kMiniIcon : kRestoreIcon));
    emit sigShowFullScreen(checked);
}

void FloatFullScreenWidget::resetFullScreenButton(bool checked)
{
    m_button->setChecked(checked);
    m_button->setIcon(QIcon(kRestoreIcon));
    m_button->setText(tr("Entry full screen"));
    fitButtonText(m_button, width());
}
