#pragma once

#include "thumbnailitem.h"

#include "widgets/baseshadowdialog.h"

#include <QMap>
#include <QPointer>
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
};
