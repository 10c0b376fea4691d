/*
 * Offers the share layouts as radio buttons with pictures and passes a pick on to the settings
 * model and to listeners. A click travels from the button group through onStyleButtonClicked and
 * styleOf to shareStyleSelect, which stores the style, emits it and redraws the pictures. m_styles
 * ties styles to buttons in both directions, so initShareStyle must fill it before a style can be
 * looked up. Loading uses setChecked, which raises no clicked signal, so it writes nothing back.
 */
#include "subscreensharesetting.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// updateStyleIcons walks this list and dereferences the button of each entry, so a style added
// here also needs a button in initShareStyle and pictures in picturesOf.
const int kStyles[] = {SystemDefault, Traditional, ThreePoint, FullScreen};

} // namespace

SubScreenShareSetting::SubScreenShareSetting(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    setupForm();
    doDpiSize();
    initShareStyle();
}

QString SubScreenShareSetting::panelName() const
{
    return QStringLiteral("screenShareSettingPanel");
}

QString SubScreenShareSetting::panelTitle() const
{
    return tr("Share Setting");
}

// A style without a case gets two empty paths, hence an icon without a picture.
SubScreenShareSetting::StylePictures SubScreenShareSetting::picturesOf(int style)
{
    const QString base = QStringLiteral(":/Resources/public/%1.png");
    switch (style) {
    case SystemDefault:
        return {base.arg(QStringLiteral("fullScreen_frame")),
                base.arg(QStringLiteral("full_border_screen_pressed"))};
    case Traditional:
        return {base.arg(QStringLiteral("coexist_screen_normal")),
                base.arg(QStringLiteral("coexist_screen_pressed"))};
    case ThreePoint:
        return {base.arg(QStringLiteral("Three_poin_screen")),
                base.arg(QStringLiteral("Three_screen_pressed"))};
    case FullScreen:
        return {base.arg(QStringLiteral("full_screen")),
                base.arg(QStringLiteral("full_screen_pressed"))};
    default:
        return {};
    }
}

void SubScreenShareSetting::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubScreenShareSetting"));
    resize(567, 438);

    f.verticalLayout = new QVBoxLayout(this);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(10);
    f.verticalLayout->setContentsMargins(20, 11, 11, 11);

    f.title = new QLabel(this);
    f.title->setObjectName(QStringLiteral("share_setting_title"));
    f.title->setMinimumHeight(kTitleHeight);
    f.verticalLayout->addWidget(f.title);

    f.widget_2 = new QWidget(this);
    f.widget_2->setObjectName(QStringLiteral("widget_2"));
    f.horizontalLayout = new QHBoxLayout(f.widget_2);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    f.horizontalLayout->setContentsMargins(0, 11, 11, 11);
    f.checkShowOthers = new QCheckBox(f.widget_2);
    f.checkShowOthers->setObjectName(QStringLiteral("check_show_others"));
    f.checkShowOthers->setFixedHeight(kCheckBoxHeight);
    f.horizontalLayout->addWidget(f.checkShowOthers);
    f.verticalLayout->addWidget(f.widget_2);

    f.verticalLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto radio = [this](const char *name, int style) {
        auto *button = new QRadioButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedHeight(kStyleButtonHeight);
        button->setIconSize(QSize(kStyleIconSize, kStyleIconSize));
        button->setCursor(Qt::PointingHandCursor);
        const StylePictures pictures = picturesOf(style);
        // Two pictures in one icon: Qt shows the On one while the button is checked. This holds
        // until updateStyleIcons puts in single-picture icons.
        QIcon icon;
        icon.addFile(pictures.plain, QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(pictures.chosen, QSize(), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        m_form.verticalLayout->addWidget(button);
        return button;
    };
    f.systemDefault = radio("system_default", SystemDefault);
    f.withVideo = radio("with_video_radio", Traditional);
    f.threePoint = radio("three_point_radio", ThreePoint);
    f.full = radio("full_radio", FullScreen);
    // The preset choice; it stays when the stored style has no button.
    f.full->setChecked(true);

    f.verticalLayout->addItem(
        new QSpacerItem(20, 170, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslateForm();
}

void SubScreenShareSetting::retranslateForm()
{
    setWindowTitle(tr("SubScreenShareSetting"));
    m_form.title->setText(tr("share_setting_title"));
    m_form.checkShowOthers->setText(tr("show others(Three-screen effective)"));
    m_form.systemDefault->setText(tr("system_default"));
    m_form.withVideo->setText(tr("Traditional model"));
    m_form.threePoint->setText(tr("three_point_screen"));
    m_form.full->setText(tr("full_screen"));
}

void SubScreenShareSetting::doDpiSize()
{
    m_form.title->setMaximumHeight(scaled(kTitleHeight));
    m_form.checkShowOthers->setFixedHeight(scaled(kCheckBoxHeight));
    const QSize icon(scaled(kStyleIconSize), scaled(kStyleIconSize));
    for (QRadioButton *button :
         {m_form.systemDefault, m_form.withVideo, m_form.threePoint, m_form.full}) {
        button->setFixedHeight(scaled(kStyleButtonHeight));
        button->setIconSize(icon);
    }
}

// Can run more than once: buttons already in m_styles are not added again and the unique
// connections do not double up, so one click still leads to one call. The stored style is read
// afresh each time.
void SubScreenShareSetting::initShareStyle()
{
    m_currentStyle = settingsModel()->currentShareStyle();

    m_styleGroup.setExclusive(true);
    const QPair<QRadioButton *, int> buttons[] = {{m_form.full, FullScreen},
                                                  {m_form.systemDefault, SystemDefault},
                                                  {m_form.threePoint, ThreePoint},
                                                  {m_form.withVideo, Traditional}};
    for (const auto &entry : buttons) {
        if (!m_styles.contains(entry.second)) {
            m_styleGroup.addButton(entry.first);
            m_styles.insert(entry.second, entry.first);
        }
    }

    if (QRadioButton *button = buttonOf(m_currentStyle)) {
        // On the first run full screen is already checked and its two-state icon shows the chosen
        // picture, so a stored FullScreen needs nothing more. For a stored ThreePoint, setChecked
        // moves the mark, the exclusive group unchecks full screen, and the icons are redrawn.
        if (!button->isChecked()) {
            button->setChecked(true);
            updateStyleIcons(m_currentStyle);
        }
    }

    m_form.checkShowOthers->setChecked(settingsModel()->shareWithOthersShow());

    connect(&m_styleGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &SubScreenShareSetting::onStyleButtonClicked, Qt::UniqueConnection);
    connect(m_form.checkShowOthers, &QCheckBox::clicked, this,
            &SubScreenShareSetting::onShowOthersClicked, Qt::UniqueConnection);
}

void SubScreenShareSetting::onStyleButtonClicked(QAbstractButton *button)
{
    const int style = styleOf(button);
    // A button outside m_styles yields kNoStyle, which must not reach the model; -1 could not
    // serve as that mark, being a real style.
    if (style != kNoStyle) {
        shareStyleSelect(style);
    }
}

void SubScreenShareSetting::onShowOthersClicked(bool checked)
{
    settingsModel()->setShareWithOthersShow(checked);
}

// The model is written before the signal, so a receiver that reads it finds the new style. The
// radio mark is not touched here: on a click Qt has already moved it.
void SubScreenShareSetting::shareStyleSelect(int id)
{
    m_currentStyle = id;
    settingsModel()->setCurrentShareStyle(id);
    emit sigSetScreenShareStyleByLocal(ShareStyle(id));
    updateStyleIcons(id);
}

// Searches the map by value; a button that is not in it, or a null one, gives kNoStyle.
int SubScreenShareSetting::styleOf(QAbstractButton *button) const
{
    for (auto it = m_styles.constBegin(); it != m_styles.constEnd(); ++it) {
        if (it.value() == button) {
            return it.key();
        }
    }
    return kNoStyle;
}

QRadioButton *SubScreenShareSetting::buttonOf(int style) const
{
    return m_styles.value(style, nullptr);
}

void SubScreenShareSetting::updateStyleIcons(int style)
{
    // Without this test an unknown style would match no entry and turn all four pictures plain. It
    // also covers the time before initShareStyle, when the map is empty and buttonOf would give
    // null.
    if (!m_styles.contains(style)) {
        return;
    }
    for (int each : kStyles) {
        const StylePictures pictures = picturesOf(each);
        // A QIcon made from one file has no separate On picture, so from here on the look no
        // longer follows the check mark and this method must run after a change of style.
        buttonOf(each)->setIcon(QIcon(each == style ? pictures.chosen : pictures.plain));
    }
}

void SubScreenShareSetting::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}
