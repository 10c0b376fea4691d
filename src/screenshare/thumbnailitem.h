#pragma once

#include "platform/capture/windowthumbnail.h"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QWidget>

class QLabel;
class QPixmap;

// One candidate of the share target picker: the desktop or a top-level window.
struct ThumbnailInfo
{
    ZadeWindowHandle winID = 0;
    // The capture library's id of the candidate: the key of its tile and preview.
    int thumbnailID = 0;
    QString title;
    QImage icon;
    QImage preview;
    bool isScreen = false;
};
Q_DECLARE_METATYPE(ThumbnailInfo)

// A tile of the share target picker: the preview area (where the capture
// library draws a window's live preview), the icon and the title, and a blue
// rounded highlight while chosen. Titles are other programs' texts: shown as
// plain text, cut with an ellipsis when they do not fit.
class ThumbnailItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    static constexpr int kPreviewWidth = 180;
    static constexpr int kPreviewHeight = 100;
    static constexpr int kIconSize = 25;
    static constexpr int kMargin = 10;
    static constexpr int kBadgeRight = 190;
    static constexpr int kBadgeTop = 10;
    static constexpr const char *kScreenSeparator = "----";

    explicit ThumbnailItem(const ThumbnailInfo &info, QWidget *parent = nullptr);

    const ThumbnailInfo &info() const { return m_info; }
    bool isScreen() const { return m_info.isScreen; }
    // The stored title (a later title change shows without changing it).
    QString title() const { return m_info.title; }
    // What the title label shows: the title, for the desktop its part before "----".
    QString shownTitle() const;
    bool isHighlighted() const { return m_highlight; }

    // Highlights the tile and announces it as chosen.
    void select();
    // Highlighted exactly when both ids are the tile's own.
    void updateHighlight(ZadeWindowHandle winID, int thumbnailID);

    // Null images and pixmaps change nothing.
    void setIconImage(const QImage &image);
    void setPreviewImage(const QImage &image);
    void setPreviewPixmap(const QPixmap &pixmap);
    void setTitle(const QString &title);

    // The preview label's rectangle in the coordinates of ancestor.
    QRect previewRectIn(QWidget *ancestor) const;
    QLabel *previewLabel() const { return m_preview; }

signals:
    void sigItemSelected(ZadeWindowHandle winID, int thumbnailID);
    void sigPositonChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownTitleOf(const QString &title) const;

    ThumbnailInfo m_info;
    bool m_highlight = false;
    QLabel *m_preview = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
};
