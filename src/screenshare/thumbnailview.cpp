#include "thumbnailview.h"

#include "dpisize.h"
#include "screencapturecontroller.h"
#include "screencapturesettings.h"
#include "sharecommand.h"

#include "config/layoutstyles.h"
#include "kernel/ikernel.h"
#include "platform/capture/x11windows.h"
#include "services/iroomservice.h"
#include "services/ishareservice.h"
#include "widgets/appcontext.h"
#include "widgets/buttontextfit.h"
#include "widgets/flowlayout.h"
#include "widgets/messagepromptwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The picker that holds the library's one status callback.
ThumbnailView *g_registeredView = nullptr;

// Covers the whole picker in one colour, over the tiles and their previews.
class Blank : public QWidget
{
public:
    explicit Blank(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor::fromRgb(ThumbnailView::kBlankColor));
    }
};

ZadeThumbnailRect toLibraryRect(const QRect &rect)
{
    ZadeThumbnailRect out;
    out.left = rect.x();
    out.top = rect.y();
    out.right = rect.x() + rect.width();
    out.bottom = rect.y() + rect.height();
    return out;
}

QImage copyPicture(const ZadeThumbnailPicture *picture)
{
    if (!picture || !picture->pixels || picture->width <= 0 || picture->height == 0) {
        return QImage();
    }
    const int height = std::abs(picture->height);
    return QImage(reinterpret_cast<const uchar *>(picture->pixels), picture->width, height,
                  picture->width * 4, QImage::Format_ARGB32)
        .copy();
}

} // namespace

ThumbnailView::ThumbnailView(QWidget *parent)
    : BaseShadowDialog(parent)
{
    buildForm();
    layout()->addWidget(m_inner);
    adjustSize();

    qRegisterMetaType<ThumbnailInfo>("ThumbnailInfo");
    qRegisterMetaType<ZadeThumbnailWindowStatus>("ZadeThumbnailWindowStatus");
    qRegisterMetaType<ZadeWindowHandle>("ZadeWindowHandle");

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);

    m_list->setLayout(new FlowLayout);
    m_bottom->raise();

    m_shareStyle->setView(new QListView(m_shareStyle));
    m_shareStyle->addItem(QString(), int(Traditional));
    m_shareStyle->addItem(QString(), int(ThreePoint));
    m_shareStyle->addItem(QString(), int(FullScreen));
    retranslateUi();
    int preset = 0;
    if (IKernel *kernel = getKernel()) {
        if (IRoomService *room = kernel->getInterface<IRoomService>()) {
            const int found = m_shareStyle->findData(room->getRoom().sharedefaultlayout);
            preset = found >= 0 ? found : 0;
        }
    }
    m_shareStyle->setCurrentIndex(preset);

    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_startButton, &QPushButton::clicked, this, &ThumbnailView::btnStartShareClicked);
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ThumbnailView::scrollAreaPosChanged);
    m_startButton->setEnabled(false);
    installEventFilter(this);
    connect(this, &ThumbnailView::sigWindowStatusChangeNotify, this,
            &ThumbnailView::onWindowStatusChangeNotify, Qt::QueuedConnection);

    g_registeredView = this;
    zade_windowthumbnail_reg_window_status_change_notify(&ThumbnailView::statusCallback, this);

    doDpiSize();
}

ThumbnailView::~ThumbnailView()
{
    // Returns once no callback runs any more: none reaches this object afterwards.
    if (g_registeredView == this) {
        zade_windowthumbnail_reg_window_status_change_notify(nullptr, nullptr);
        g_registeredView = nullptr;
    }
    unregisterAll();
}

void ThumbnailView::buildForm()
{
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("ZadeThumbnailViewInner"));
    m_inner->setAttribute(Qt::WA_StyledBackground);
    m_inner->setMinimumSize(kWidth, kHeight);
    auto *verticalLayout = new QVBoxLayout(m_inner);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_titleBar = new QWidget(m_inner);
    m_titleBar->setObjectName(QStringLiteral("EnumWindow_title_widget"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    auto *titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setDirection(QBoxLayout::RightToLeft);
    titleLayout->setSpacing(6);
    titleLayout->setContentsMargins(14, 11, 11, 11);
    titleLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(m_titleBar);
    m_closeButton->setObjectName(QStringLiteral("btnClose"));
    m_closeButton->setFixedSize(16, 16);
    titleLayout->addWidget(m_closeButton);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(QStringLiteral("EnumWindowsTitle"));
    titleLayout->addWidget(m_title);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(m_titleBar);
    verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto *center = new QWidget(m_inner);
    center->setObjectName(QStringLiteral("widget_center"));
    auto *centerLayout = new QHBoxLayout(center);
    centerLayout->setSpacing(0);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(center);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("widget_list"));
    m_list->setGeometry(0, 0, 878, 508);
    m_scrollArea->setWidget(m_list);
    centerLayout->addWidget(m_scrollArea);
    verticalLayout->addWidget(center, 1);

    m_bottom = new QWidget(m_inner);
    m_bottom->setObjectName(QStringLiteral("widget_bottom"));
    auto *bottomLayout = new QHBoxLayout(m_bottom);
    bottomLayout->setSpacing(0);
    bottomLayout->setContentsMargins(9, 0, 11, 0);
    auto *left = new QWidget(m_bottom);
    left->setObjectName(QStringLiteral("widget"));
    auto *leftLayout = new QHBoxLayout(left);
    leftLayout->setSpacing(6);
    leftLayout->setContentsMargins(15, 0, 0, 0);
    m_shareAudio = new QCheckBox(left);
    m_shareAudio->setObjectName(QStringLiteral("checkBox_ShareAudio"));
    leftLayout->addWidget(m_shareAudio);
    leftLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_shareStyleLabel = new QLabel(left);
    m_shareStyleLabel->setObjectName(QStringLiteral("label_ShareStyle"));
    leftLayout->addWidget(m_shareStyleLabel);
    m_shareStyle = new QComboBox(left);
    m_shareStyle->setObjectName(QStringLiteral("comboBox_ShareStyle"));
    m_shareStyle->setFixedSize(130, 30);
    leftLayout->addWidget(m_shareStyle);
    leftLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_startButton = new QPushButton(left);
    m_startButton->setObjectName(QStringLiteral("btn_start_share"));
    m_startButton->setFixedSize(120, 35);
    leftLayout->addWidget(m_startButton);
    // The controls take the width they need; the filler on the right gives way.
    bottomLayout->addWidget(left, 1);
    auto *right = new QWidget(m_bottom);
    right->setObjectName(QStringLiteral("widget_2"));
    auto *rightLayout = new QHBoxLayout(right);
    rightLayout->setSpacing(6);
    rightLayout->setContentsMargins(11, 11, 11, 11);
    rightLayout->addItem(new QSpacerItem(363, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottomLayout->addWidget(right);
    verticalLayout->addWidget(m_bottom);
}

void ThumbnailView::retranslateUi()
{
    setWindowTitle(tr("ThumbnailView"));
    m_title->setText(tr("Screen sharing"));
    m_shareAudio->setText(tr("Shared computer audio"));
    m_shareStyleLabel->setText(tr("Share the style"));
    m_startButton->setText(tr("Start Share"));
    m_shareStyle->setItemText(0, tr("Traditional model"));
    m_shareStyle->setItemText(1, tr("Three screen"));
    m_shareStyle->setItemText(2, tr("Full screen"));
    // The box has a fixed width; the longest style name must still read.
    fitComboText(m_shareStyle);
}

void ThumbnailView::doDpiSize()
{
    setFixedSize(dpiSize(kWidth, kHeight));
    m_titleBar->setFixedHeight(scaled(kTitleHeight));
    m_closeButton->setFixedSize(dpiSize(kCloseButtonSize, kCloseButtonSize));
    m_shareStyle->setFixedSize(dpiSize(kStyleBoxWidth, kStyleBoxHeight));
    m_startButton->setFixedSize(dpiSize(kStartButtonWidth, kStartButtonHeight));
    m_bottom->setFixedHeight(scaled(kBottomHeight));
}

void ThumbnailView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    BaseShadowDialog::changeEvent(event);
}

bool ThumbnailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::Show) {
            enumerate();
        } else if (event->type() == QEvent::Hide) {
            unregisterAll();
        }
    }
    return BaseShadowDialog::eventFilter(watched, event);
}

// --- the candidates ---

ThumbnailInfo ThumbnailView::infoOf(const ZadeThumbnailWindow &window, bool withPreview)
{
    ThumbnailInfo info;
    info.thumbnailID = window.thumbnailId;
    info.winID = window.window;
    info.title = QString::fromUtf8(window.title, int(qstrnlen(window.title, sizeof window.title)));
    info.isScreen = window.isScreen != 0;
    info.icon = copyPicture(window.icon);
    if (withPreview) {
        info.preview = copyPicture(window.preview);
    }
    return info;
}

void ThumbnailView::enumerate()
{
    if (m_enumerated) {
        return;
    }
    m_enumerated = true;
    int count = 0;
    ZadeThumbnailWindow *windows = zade_windowthumbnail_find_windows(&count);
    for (int i = 0; i < count; ++i) {
        addSubItem(infoOf(windows[i], true));
    }
    zade_windowthumbnail_free_windows(windows, count);

    m_desktopTimer = new QTimer(this);
    connect(m_desktopTimer, &QTimer::timeout, this, &ThumbnailView::updatePix);
    m_desktopTimer->start(kDesktopRefreshMs);
}

void ThumbnailView::setVisible(bool visible)
{
    const bool going = !visible && isVisible();
    if (going) {
        blankOnScreen();
    } else if (visible && m_blank) {
        m_blank->hide();
    }
    BaseShadowDialog::setVisible(visible);
    if (going) {
        // Unmapped before whoever hid it goes on (raises a window, moves the share).
        X11Windows::sync();
    }
}

void ThumbnailView::blankOnScreen()
{
    unregisterAll();
    if (m_desktopTimer) {
        m_desktopTimer->stop();
    }
    if (!m_blank) {
        m_blank = new Blank(this);
    }
    m_blank->setGeometry(rect());
    m_blank->show();
    m_blank->raise();
    // Painted and handed to the X server now (the dialog's own repaint would
    // wait for the next turn of the loop).
    m_blank->repaint();
    X11Windows::sync();
}

void ThumbnailView::unregisterAll()
{
    for (const ThumbnailInfo &info : qAsConst(m_registeredInfos)) {
        zade_windowthumbnail_unregister(info.thumbnailID);
    }
    m_registeredInfos.clear();
}

QRect ThumbnailView::clipRect() const
{
    return QRect(m_scrollArea->mapTo(this, QPoint(0, 0)), m_scrollArea->size());
}

void ThumbnailView::addSubItem(ThumbnailInfo info)
{
    // A window the list already tracks (a notice that crossed the enumeration).
    if (m_items.contains(info.thumbnailID)) {
        return;
    }
    auto *item = new ThumbnailItem(info, this);
    m_list->layout()->addWidget(item);
    connect(item, &ThumbnailItem::sigItemSelected, this, &ThumbnailView::onItemSelected);
    const int id = info.thumbnailID;
    connect(
        item, &ThumbnailItem::sigPositonChanged, this, [this, id] { updatePreviewOf(id); },
        Qt::QueuedConnection);

    const ZadeThumbnailRect clip = toLibraryRect(clipRect());
    const ZadeThumbnailRect dest = toLibraryRect(item->previewRectIn(this));
    if (info.isScreen) {
        m_registeredInfos.append(info);
        m_items.insert(id, item);
        item->select();
        m_screenItem = item;
        // The desktop's picture is ours (updatePix); what the library does with
        // this in the client does not matter to the picker.
        zade_screencapture_start_capture();
        return;
    }
    if (!zade_windowthumbnail_register(ZadeWindowHandle(winId()), id, &dest, &clip)) {
        qDebug() << "ThumbnailView: no live preview for" << id;
        return;
    }
    m_registeredInfos.append(info);
    m_items.insert(id, item);
}

void ThumbnailView::updatePreviewOf(int thumbnailID)
{
    ThumbnailItem *item = m_items.value(thumbnailID);
    if (!item) {
        return;
    }
    const ZadeThumbnailRect clip = toLibraryRect(clipRect());
    const ZadeThumbnailRect dest = toLibraryRect(item->previewRectIn(this));
    zade_windowthumbnail_update(thumbnailID, &dest, &clip);
}

void ThumbnailView::scrollAreaPosChanged()
{
    for (ThumbnailItem *item : qAsConst(m_items)) {
        emit item->sigPositonChanged();
    }
}

void ThumbnailView::updatePix()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!m_screenItem || !screen) {
        return;
    }
    const QPixmap desktop = screen->grabWindow(0);
    m_screenItem->setPreviewPixmap(desktop);
}

void ThumbnailView::onItemSelected(ZadeWindowHandle winID, int thumbnailID)
{
    m_startButton->setEnabled(true);
    m_selectedWinID = winID;
    m_selectedThumbnailID = thumbnailID;
    for (ThumbnailItem *item : qAsConst(m_items)) {
        item->updateHighlight(winID, thumbnailID);
    }
}

// --- window notices ---

void ThumbnailView::statusCallback(int status, const ZadeThumbnailWindow *window, void *userData)
{
    if (!userData || !window) {
        return;
    }
    auto *view = static_cast<ThumbnailView *>(userData);
    const bool pictures = status == ZADE_THUMBNAIL_WINDOW_PICTURES_CHANGED;
    const ThumbnailInfo info = infoOf(*window, pictures);
    if (pictures) {
        qDebug() << "ThumbnailView: pictures changed" << status << info.thumbnailID << info.title;
    }
    emit view->sigWindowStatusChangeNotify(ZadeThumbnailWindowStatus(status), info);
}

void ThumbnailView::removeTile(int thumbnailID)
{
    for (int i = 0; i < m_registeredInfos.size(); ++i) {
        if (m_registeredInfos.at(i).thumbnailID == thumbnailID) {
            m_registeredInfos.remove(i);
            break;
        }
    }
    if (ThumbnailItem *item = m_items.take(thumbnailID)) {
        m_list->layout()->removeWidget(item);
        if (item == m_screenItem) {
            m_screenItem = nullptr;
        }
        item->hide();
        item->deleteLater();
    }
    zade_windowthumbnail_unregister(thumbnailID);
}

void ThumbnailView::onWindowStatusChangeNotify(ZadeThumbnailWindowStatus status_code,
                                               ThumbnailInfo info)
{
    switch (status_code) {
    case ZADE_THUMBNAIL_WINDOW_ADDED:
        addSubItem(info);
        break;
    case ZADE_THUMBNAIL_WINDOW_CLOSED:
    case ZADE_THUMBNAIL_WINDOW_HIDDEN:
        removeTile(info.thumbnailID);
        break;
    case ZADE_THUMBNAIL_WINDOW_TITLE_CHANGED:
        if (ThumbnailItem *item = m_items.value(info.thumbnailID)) {
            item->setTitle(info.title);
        }
        break;
    case ZADE_THUMBNAIL_WINDOW_PICTURES_CHANGED:
        if (ThumbnailItem *item = m_items.value(info.thumbnailID)) {
            item->setIconImage(info.icon);
            item->setPreviewImage(info.preview);
        }
        break;
    default:
        break;
    }
}

// --- starting ---

void ThumbnailView::targetOf(const ThumbnailInfo &info, ZadeWindowHandle winID, int *type,
                             QString *id)
{
    if (info.isScreen) {
        *type = ShareCommand::kTargetScreen;
        *id = info.title;
        if (info.title.contains(QLatin1String(kTargetSeparator))) {
            *id = info.title.split(QLatin1String(kTargetSeparator), Qt::KeepEmptyParts).value(1);
        }
        return;
    }
    *type = ShareCommand::kTargetWindow;
    *id = QString::number(quint64(winID));
}

void ThumbnailView::btnStartShareClicked()
{
    uint32_t sharingPeer = 0;
    uint32_t ownId = 0;
    if (IKernel *kernel = getKernel()) {
        if (IShareService *share = kernel->getInterface<IShareService>()) {
            sharingPeer = share->getSharingPeer().id;
        }
        if (IRoomService *room = kernel->getInterface<IRoomService>()) {
            ownId = room->getCurrentPeer().id;
        }
    }
    if (sharingPeer != 0 && sharingPeer != ownId) {
        auto *prompt = new MessagePromptWidget(this);
        prompt->showNotice(4, false);
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        const QSize hint = prompt->sizeHint();
        prompt->move(origin.x() + width() / 2 - hint.width() / 2, origin.y() + hint.height());
        QTimer::singleShot(m_noticeCloseMs, this, &QWidget::close);
        return;
    }

    ThumbnailItem *item = m_items.value(m_selectedThumbnailID);
    if (!item) {
        // Nothing to share: the window only comes forward, the picker stays.
        zade_windowthumbnail_show_source_window(m_selectedWinID, 1);
        return;
    }

    AppContext *context = AppContext::instance();
    ScreenCaptureController *controller = context ? context->screenCaptureController() : nullptr;
    if (!controller) {
        qWarning() << "ThumbnailView: no screen-capture controller; nothing is shared";
        zade_windowthumbnail_show_source_window(m_selectedWinID, 1);
        return;
    }
    ScreenCaptureSettings *settings = controller->settings();
    if (QAction *frameRate = settings->frameRateActionPointer()) {
        frameRate->setData(kCaptureFrameRate);
    }
    if (QAction *cursor = settings->cursorActionPointer()) {
        cursor->setChecked(true);
    }
    if (QAction *bitrate = settings->bitrateActionPointer()) {
        bitrate->setData(kCaptureBitrate);
    }
    if (QAction *clicks = settings->clickAnimationActionPointer()) {
        clicks->setChecked(true);
    }
    settings->setResolutionList(
        {QSize(640, 360), QSize(854, 480), QSize(1280, 720), QSize(1920, 1080), QSize(720, 1280)},
        QSize(1920, 1080));

    int type = ShareCommand::kTargetScreen;
    QString id;
    targetOf(item->info(), m_selectedWinID, &type, &id);
    const int style = m_shareStyle->currentData().toInt();
    qDebug().noquote() << QStringLiteral("[%1]").arg(style);
    const bool shareAudio = m_shareAudio->isChecked();
    // Gone from the screen first: the chosen window comes up over where the
    // picker was, and the share moves there, only once nothing of it is left.
    accept();
    zade_windowthumbnail_show_source_window(m_selectedWinID, 1);
    controller->setShareTarget(type, id, style);
    if (shareAudio) {
        emit controller->sigEnableShareAudio();
    }
}
