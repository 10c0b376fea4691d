#pragma once

#include "thumbnailitem.h"

#include "widgets/baseshadowdialog.h"

#include <QMap>
#include <QPointer>
#include <QRgb>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

Q_DECLARE_METATYPE(ZadeThumbnailWindowStatus)

// The share target picker: one tile per candidate (the desktop and every
// top-level window) with a live preview, the "Shared computer audio" box, the
// share style and "Start Share", which hands the choice to the screen-capture
// controller. Built without a parent, run modally and deleted by its opener.
//
// The capture library draws the windows' previews into this dialog's native
// window over each tile's preview label; the dialog tells it where those are
// (and the scroll area's rectangle as the clip) whenever a tile moves or the
// list scrolls. The desktop tile is painted here from a desktop grab every
// kDesktopRefreshMs. Window notices come from the library's thread through a
// queued signal, so tiles change only on the GUI thread.
//
// It shows every window's title and picture, so it is never in a share: it
// is left out of a running capture before it shows, and whenever it goes it
// first paints itself over in kBlankColor and waits for the X server, since
// without a compositor its last picture stays where it was until the windows
// beneath repaint. Start hands the choice over only once it is gone.
class ThumbnailView : public BaseShadowDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 650;
    static constexpr int kTitleHeight = 40;
    static constexpr int kCloseButtonSize = 18;
    static constexpr int kStyleBoxWidth = 130;
    static constexpr int kStyleBoxHeight = 30;
    static constexpr int kStartButtonWidth = 120;
    static constexpr int kStartButtonHeight = 35;
    static constexpr int kBottomHeight = 90;
    static constexpr int kDesktopRefreshMs = 300;
    static constexpr int kNoticeCloseMs = 2000;
    // What "Start Share" sets on the capture settings.
    static constexpr int kCaptureFrameRate = 15;
    static constexpr int kCaptureBitrate = 6000000;
    static constexpr const char *kTargetSeparator = "----";
    // What a going picker leaves on the screen: the grey a capture paints
    // over a left-out window.
    static constexpr QRgb kBlankColor = 0xFF202020;

    explicit ThumbnailView(QWidget *parent = nullptr);
    ~ThumbnailView() override;

    // The delay between the "another participant shares" notice and closing.
    void setNoticeCloseDelay(int ms) { m_noticeCloseMs = ms; }

    ZadeWindowHandle selectedWinID() const { return m_selectedWinID; }
    int selectedThumbnailID() const { return m_selectedThumbnailID; }
    QMap<int, ThumbnailItem *> items() const { return m_items; }
    QVector<ThumbnailInfo> registeredInfos() const { return m_registeredInfos; }
    ThumbnailItem *screenItem() const { return m_screenItem; }
    QPushButton *startButton() const { return m_startButton; }
    QCheckBox *shareAudioBox() const { return m_shareAudio; }
    QComboBox *shareStyleBox() const { return m_shareStyle; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *listWidget() const { return m_list; }
    QPushButton *closeButton() const { return m_closeButton; }

    // The capture target of a tile: the desktop's screen (its title's part
    // behind "----", or the whole title without one) with type 0, or a
    // window's id in unsigned decimal with type 1.
    static void targetOf(const ThumbnailInfo &info, ZadeWindowHandle winID, int *type,
                         QString *id);

    // Hiding blanks it on the screen first (see above).
    void setVisible(bool visible) override;

public slots:
    void btnStartShareClicked();
    void addSubItem(ThumbnailInfo info);
    void scrollAreaPosChanged();
    void updatePix();
    void onWindowStatusChangeNotify(ZadeThumbnailWindowStatus status_code, ThumbnailInfo info);
    void onItemSelected(ZadeWindowHandle winID, int thumbnailID);

signals:
    // Emitted on the capture library's thread.
    void sigWindowStatusChangeNotify(ZadeThumbnailWindowStatus status_code, ThumbnailInfo info);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static void statusCallback(int status, const ZadeThumbnailWindow *window, void *userData);
    static ThumbnailInfo infoOf(const ZadeThumbnailWindow &window, bool withPreview);

    void buildForm();
    void retranslateUi();
    void doDpiSize();
    void enumerate();
    void unregisterAll();
    // Paints the whole window over and waits until the X server has it.
    void blankOnScreen();
    void removeTile(int thumbnailID);
    void updatePreviewOf(int thumbnailID);
    QRect clipRect() const;

    QWidget *m_inner = nullptr;
    QWidget *m_titleBar = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_title = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_bottom = nullptr;
    QCheckBox *m_shareAudio = nullptr;
    QLabel *m_shareStyleLabel = nullptr;
    QComboBox *m_shareStyle = nullptr;
    QPushButton *m_startButton = nullptr;

    ZadeWindowHandle m_selectedWinID = 0;
    int m_selectedThumbnailID = 0;
    QVector<ThumbnailInfo> m_registeredInfos;
    QMap<int, ThumbnailItem *> m_items;
    ThumbnailItem *m_screenItem = nullptr;
    QTimer *m_desktopTimer = nullptr;
    int m_noticeCloseMs = kNoticeCloseMs;
    bool m_enumerated = false;
    QWidget *m_blank = nullptr;
};
