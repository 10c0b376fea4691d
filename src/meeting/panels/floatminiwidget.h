#pragma once

#include "services/tmstreaminfo.h"
#include "widgets/basewidget.h"

#include <QButtonGroup>
#include <QList>
#include <QSize>

class QPushButton;
class QVBoxLayout;
class VideoRenderWidget;

// The small always-on-top window that keeps the meeting's video in view while
// the own screen is shared and the meeting window is hidden. It has its own
// render views of the video area's streams and shows nothing, the own camera,
// a paged list of up to five views, or a two-column grid. Its native window is
// left out of the screen capture for its whole life.
//
// It deletes itself when closed, also in the middle of a share, so holders
// keep it in a QPointer. GUI thread only.
class FloatMiniWidget : public BaseWidget
{
    Q_OBJECT

public:
    enum Style { StyleNone = 0, StyleSelf = 1, StyleList = 2, StyleGrid = 3 };

    static constexpr int kListCapacity = 5;
    static constexpr int kViewWidth = 226;
    static constexpr int kViewHeight = 128;
    static constexpr int kTitleHeight = 28;
    static constexpr int kModeButtonSide = 25;
    static constexpr int kPageButtonSide = 24;

    explicit FloatMiniWidget(QWidget *parent = nullptr);
    ~FloatMiniWidget() override;

    // Fills the window from the video area's streams (once, after construction)
    // and starts in the self mode.
    void setStreams(const QList<TmStreamInfo> &streams);
    void layoutViews();

    int style() const { return m_style; }
    // The index of the first view shown in the list mode.
    int listPosition() const;
    QList<VideoRenderWidget *> views() const { return m_views; }
    // The native window id announced to the capture's excluded windows.
    quint64 excludedWindowId() const { return m_excludedId; }

    QWidget *titleWidget() const { return m_widgetTitle; }
    QWidget *bodyWidget() const { return m_widgetBody; }
    QPushButton *upButton() const { return m_btnUp; }
    QPushButton *downButton() const { return m_btnDown; }
    // The mode button of a Style.
    QPushButton *styleButton(int style) const;

public slots:
    void onVideoRenderAppended(TmStreamInfo info);
    void onVideoRenderRemoved(TmStreamInfo info);
    void showStyleSelect(int id);
    void extraMoveUpBtnClicked();
    void extraMoveDownBtnClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    VideoRenderWidget *makeView(const TmStreamInfo &info);
    void setListPosition(int position);

    QVBoxLayout *m_verticalLayout = nullptr;
    QWidget *m_widgetTitle = nullptr;
    QPushButton *m_btnShowGrid = nullptr;
    QPushButton *m_btnShowList = nullptr;
    QPushButton *m_btnShowSelf = nullptr;
    QPushButton *m_btnShowNone = nullptr;
    QPushButton *m_btnUp = nullptr;
    QWidget *m_widgetBody = nullptr;
    QPushButton *m_btnDown = nullptr;

    bool m_firstShow = true;
    QList<VideoRenderWidget *> m_views;
    int m_style = StyleNone;
    QButtonGroup m_styleGroup;
    quint64 m_excludedId = 0;
};
