#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <vector>

// The geometry of the video area as a pure computation: plain values in,
// one placement per view and the paging controls out. Qt Core only, so it
// runs (and is tested and timed) without widgets or an application object.
// PositionFilter feeds it from its views and writes the result back.

// One view of the layout, in layout order.
struct LayoutItem
{
    QString streamId;
    uint32_t ownerId = 0; // the participant the stream belongs to
    bool screenShare = false;
    bool paused = false;
    int debateRole = 0; // 1 positive, 2 negative, 3 centre; anything else: not placed
};

struct LayoutInput
{
    QVector<LayoutItem> items;
    QSize area;            // the video area; a side below 1 lays out nothing
    double scale = 1.0;    // the DPI scale factor
    int style = -1;        // a PositionStyle; -1 lays out nothing, unknown values act as 0
    int shareMode = 3;     // a ShareStyle; unknown values act as 3
    QString shareStreamId; // empty: no share shown
    uint32_t shareUid = 0;
    bool threePointWide = false;
    bool shareWithOthersShow = true;
    int roomType = 0; // 1: debate room
    // "current_pos" of the paging pair of the style (left for 0, up for 90).
    int currentPos = 1;
    // Sizes of the paging buttons; an empty size when the button is absent.
    QSize moveLeftSize;
    QSize moveRightSize;
    QSize moveUpSize;
    QSize moveDownSize;
    // The speaker caption under a shared screen.
    QString captionColor;
    QString captionSpeakers;
    QString captionDescription;
};

enum class LayoutVisibility { Keep, Show, Hide };

// What the layout does to one view; an empty field leaves that state alone.
struct ItemPlacement
{
    LayoutVisibility visibility = LayoutVisibility::Keep;
    std::optional<QRect> geometry; // geometry and fixed size
    std::optional<bool> placed;    // the main-position flag
    std::optional<int> layer;      // 1: the stream is wanted big
    std::optional<bool> showInfo;
    std::optional<bool> normalInfo;
};

struct ControlPlacement
{
    LayoutVisibility visibility = LayoutVisibility::Keep;
    std::optional<QPoint> position;
};

struct LayoutResult
{
    enum class Kind { None, Style, Share, Debate };
    // Which pair of paging buttons the layout used: left/right or up/down.
    enum class Paging { None, Horizontal, Vertical };

    bool laidOut = false; // false: the area was too small, nothing changes
    Kind kind = Kind::None;
    QRect contentRect;
    std::vector<ItemPlacement> items; // parallel to the input items

    Paging paging = Paging::None;
    ControlPlacement moveLeft;
    ControlPlacement moveRight;
    ControlPlacement moveUp;
    ControlPlacement moveDown;
    // Paging properties to store on the pair's first button (left or up).
    std::optional<int> capacity;
    std::optional<int> currentPos;

    std::optional<QRect> caption; // the speaker caption's geometry
    QString captionHtml;

    // The debate camp labels (geometry and fixed size).
    std::optional<QRect> positiveLabel;
    std::optional<QRect> negativeLabel;

    // The float_right grid area; a null rectangle with a single view.
    std::optional<QRect> subRect;
};

class PositionLayout
{
public:
    static constexpr double kAspect = 0.5625; // 9 / 16

    static LayoutResult compute(const LayoutInput &input);

    // The content rectangle of an area: the layouts work inside it.
    static QRect contentRect(const QSize &area, double scale);

    // The "debateRole" of a participant's application data (a JSON object as
    // text): 1, 2 or 3, or 0 when the text is empty, not an object, lacks the
    // key or holds anything but one of those integers.
    static int debateRoleOf(const QString &appdata);

    // The rich text of the speaker caption.
    static QString captionHtml(const QString &color, const QString &speakers,
                               const QString &description, double scale);

    // Known styles pass; -1 stays "none"; everything else becomes float_top.
    static int normalizedStyle(int style);
    // 0 to 3 pass; everything else becomes the normal (traditional) layout.
    static int normalizedShareMode(int mode);

    // The paging button size at a scale (25 x 25, rounded).
    static QSize pagingButtonSize(double scale);
};
