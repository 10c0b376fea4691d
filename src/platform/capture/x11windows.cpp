/*
 * Answers questions about X11 windows and makes a few requests on them over the xcb connection
 * that Qt itself uses. Queries get the connection from one helper, which yields null when the
 * application does not run on Qt's xcb platform, so each call then returns an empty, zero or false
 * result. Property readers share one fetch function and differ in how they check and convert the
 * value. Queries block for a round trip to the server, and a window may vanish between two of
 * them, so a missing reply is handled as an ordinary outcome. Nothing is cached here.
 */
#include "x11windows.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QVector>
#include <QX11Info>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Property values are read up to this many 32-bit units.
constexpr uint32_t kMaxPropertyUnits = 4096;
// Icons come in several sizes in one property; a 256 x 256 one alone is 65538 units.
constexpr uint32_t kMaxIconUnits = 1u << 20;

// xcb allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *connection()
{
    return X11Windows::available() ? QX11Info::connection() : nullptr;
}

// Reads from the start of the property and cuts the value off at maxUnits, so the default returns
// at most 4096 * 4 = 16384 bytes. A zero atom, as atom() gives for an unknown name, ends here
// without a request.
Reply<xcb_get_property_reply_t> property(uint64_t window, xcb_atom_t atom, xcb_atom_t type,
                                         uint32_t maxUnits = kMaxPropertyUnits)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !atom) {
        return nullptr;
    }
    const auto cookie = xcb_get_property(c, 0, xcb_window_t(window), atom, type, 0, maxUnits);
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

QByteArray propertyBytes(uint64_t window, xcb_atom_t atom, xcb_atom_t type)
{
    const auto reply = property(window, atom, type);
    // A property that is not set still gets a reply, with format 0, so testing the pointer alone
    // is not enough.
    if (!reply || reply->format != 8) {
        return QByteArray();
    }
    // If the property has another type than the one asked for, the server sends its format but no
    // data; the length is then 0 and the result empty.
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
}

QVector<uint32_t> propertyUnits(uint64_t window, xcb_atom_t atom, xcb_atom_t type,
                                uint32_t maxUnits = kMaxPropertyUnits)
{
    const auto reply = property(window, atom, type, maxUnits);
    if (!reply || reply->format != 32) {
        return {};
    }
    // The length is in bytes whatever the format: 12 bytes are 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QVector<uint32_t>(values, values + count);
}

bool isX11Id(uint64_t window)
{
    // X11 resource ids are 29 bits; anything larger names no window.
    return window != 0 && window <= 0x1FFFFFFFu;
}

} // namespace

bool X11Windows::available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && QX11Info::connection();
}

uint32_t X11Windows::rootWindow()
{
    return available() ? uint32_t(QX11Info::appRootWindow()) : 0;
}

uint32_t X11Windows::atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c) {
        return 0;
    }
    // The 1 means "only if it exists": an atom no client has interned yet comes back as 0 instead
    // of being created.
    const auto cookie = xcb_intern_atom(c, 1, uint16_t(qstrlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : 0;
}

X11Windows::State X11Windows::state(uint64_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !isX11Id(window)) {
        return State::Gone;
    }
    const auto cookie = xcb_get_window_attributes(c, xcb_window_t(window));
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, cookie, nullptr));
    if (!reply) {
        return State::Gone;
    }
    // Viewable requires the window and all its ancestors to be mapped, so a mapped window inside
    // an unmapped frame counts as Hidden.
    return reply->map_state == XCB_MAP_STATE_VIEWABLE ? State::Viewable : State::Hidden;
}

QRect X11Windows::geometry(uint64_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !isX11Id(window)) {
        return QRect();
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr));
    if (!geometry) {
        return QRect();
    }
    // The position in the geometry reply is relative to the parent, which may be a window
    // manager's frame. Translating the window's own (0, 0) to the root gives screen coordinates.
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window), geometry->root, 0, 0), nullptr));
    if (!origin) {
        return QRect();
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// Climbs from parent to parent until the next one up is the root, and returns the window reached:
// the outermost frame, or the window itself if nothing encloses it. Returns 0 if a window on the
// way no longer exists.
uint64_t X11Windows::frameWindow(uint64_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !isX11Id(window)) {
        return 0;
    }
    xcb_window_t current = xcb_window_t(window);
    // Window managers nest a few levels at most; the bound guards a broken tree.
    for (int depth = 0; depth < 16; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree) {
            return 0;
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return current;
}

// Both outputs are written only when true is returned. Buttons 4 and 5, which X uses for the
// wheel, do not count as pressed.
bool X11Windows::pointer(QPoint *position, bool *buttonDown)
{
    xcb_connection_t *c = connection();
    if (!c) {
        return false;
    }
    const Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow()), nullptr));
    if (!reply) {
        return false;
    }
    *position = QPoint(reply->root_x, reply->root_y);
    *buttonDown = (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
    return true;
}

uint64_t X11Windows::activeWindow()
{
    const QVector<uint32_t> values
        = propertyUnits(rootWindow(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return values.isEmpty() ? 0 : values.first();
}

bool X11Windows::isFullScreen(uint64_t window)
{
    const uint32_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
    return fullScreen
           && propertyUnits(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(fullScreen);
}

QString X11Windows::title(uint64_t window)
{
    const QByteArray name = propertyBytes(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    // Falls back to the older Latin-1 property when the UTF-8 name is unset, empty or of another
    // type.
    if (!name.isEmpty()) {
        return QString::fromUtf8(name);
    }
    return QString::fromLatin1(propertyBytes(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

QString X11Windows::className(uint64_t window)
{
    // WM_CLASS is "instance\0class\0".
    const QList<QByteArray> parts
        = propertyBytes(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // "editor\0Editor\0" splits into "editor", "Editor" and an empty part, so the class is at
    // index 1.
    return parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
}

qint64 X11Windows::processId(uint64_t window)
{
    const QVector<uint32_t> values = propertyUnits(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return values.isEmpty() ? 0 : qint64(values.first());
}

void X11Windows::watchProperties(uint64_t window, bool on)
{
    xcb_connection_t *c = connection();
    if (!c || !isX11Id(window)) {
        return;
    }
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr));
    if (!attributes) {
        return;
    }
    // Setting an event mask replaces this connection's whole selection on the window. Qt shares
    // the connection, so the current mask is read first and only one bit changed; writing just
    // that bit would cut off Qt's other events.
    uint32_t mask = attributes->your_event_mask;
    mask = on ? (mask | XCB_EVENT_MASK_PROPERTY_CHANGE) : (mask & ~XCB_EVENT_MASK_PROPERTY_CHANGE);
    if (mask != attributes->your_event_mask) {
        xcb_change_window_attributes(c, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
}

// False means the list could not be read, while true with an empty list means there are no
// clients. The type is checked because a property of another type arrives without data and would
// otherwise pass for an empty list.
bool X11Windows::clientList(QVector<uint64_t> *windows)
{
    windows->clear();
    const auto reply = property(rootWindow(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW) {
        return false;
    }
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < count; ++i) {
        windows->append(values[i]);
    }
    return true;
}

QVector<uint64_t> X11Windows::mappedTopLevels()
{
    QVector<uint64_t> windows;
    xcb_connection_t *c = connection();
    if (!c) {
        return windows;
    }
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow()), nullptr));
    if (!tree) {
        return windows;
    }
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // Ask for every child's attributes first, then collect the answers.
    QVector<xcb_get_window_attributes_cookie_t> cookies;
    // Sending all requests before reading any reply costs about one round trip in total instead of
    // one per child.
    cookies.reserve(count);
    for (int i = 0; i < count; ++i) {
        cookies.append(xcb_get_window_attributes(c, children[i]));
    }
    for (int i = 0; i < count; ++i) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies.at(i), nullptr));
        // A child destroyed since the tree was read has no reply and is skipped. Override-redirect
        // windows, such as menus and tooltips, bypass the window manager and are left out.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && !attributes->override_redirect) {
            windows.append(children[i]);
        }
    }
    return windows;
}

// The size only guides the choice among the stored icons; the image keeps its own dimensions and
// the caller must scale it. Null if there is no usable icon.
QImage X11Windows::icon(uint64_t window, int size)
{
    // _NET_WM_ICON: width, height, then width * height ARGB values; repeated per size.
    const QVector<uint32_t> values
        = propertyUnits(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, kMaxIconUnits);
    int best = -1;
    quint64 bestArea = 0;
    const quint64 wanted = quint64(qMax(1, size)) * quint64(qMax(1, size));
    for (int at = 0; at + 2 <= values.size();) {
        const quint64 width = values.at(at);
        const quint64 height = values.at(at + 1);
        const quint64 area = width * height;
        // A malformed or cut-off entry ends the scan, since the next one cannot be located, but an
        // earlier match is kept. The 4096 limit also keeps the area within 2^24, so the conversion
        // to int below cannot overflow.
        if (width == 0 || height == 0 || width > 4096 || height > 4096
            || quint64(values.size() - at - 2) < area) {
            break;
        }
        // The smallest that is not below the size wanted, else the largest.
        const bool better = best < 0 || (bestArea < wanted ? area > bestArea
                                                           : (area >= wanted && area < bestArea));
        // For size 32 the wanted area is 1024. With icons of 16, 48, 32 and 64 pixels square, 16
        // is taken first (256), 48 replaces it (2304), 32 replaces that (1024), and 64 is passed
        // over.
        if (better) {
            best = at;
            bestArea = area;
        }
        // Skips the two size values and the pixels: a 16 x 16 icon at 0 puts the next one at 258.
        at += 2 + int(area);
    }
    if (best < 0) {
        return QImage();
    }
    const int width = int(values.at(best));
    const int height = int(values.at(best + 1));
    QImage image(width, height, QImage::Format_ARGB32);
    const uint32_t *pixels = values.constData() + best + 2;
    for (int y = 0; y < height; ++y) {
        std::copy(pixels + y * width, pixels + (y + 1) * width,
                  reinterpret_cast<uint32_t *>(image.scanLine(y)));
    }
    return image;
}

// True means the requests were sent, not that the window is now active: the window manager decides
// that and may act later.
bool X11Windows::activate(uint64_t window)
{
    xcb_connection_t *c = connection();
    if (!c || state(window) == State::Gone) {
        return false;
    }
    const auto id = xcb_window_t(window);
    xcb_map_window(c, id);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW")) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = active;
        event.data.data32[0] = 2; // from a pager: a user's request
        event.data.data32[1] = XCB_CURRENT_TIME;
        // The message goes to the root window with the substructure masks because that is where a
        // window manager listens; sent to the window itself, it would reach the client instead.
        xcb_send_event(c, 0, rootWindow(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(c);
    return true;
}

// Waits until the server has processed all requests sent earlier on this connection; the reply's
// content is not used.
void X11Windows::sync()
{
    xcb_connection_t *c = connection();
    if (!c) {
        return;
    }
    // Any request with a reply will do: the server answers in order.
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}
