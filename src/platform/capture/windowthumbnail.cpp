/*
 * Puts free functions over the one WindowThumbnailEngine: rectangles are converted, null ones
 * refused, and the calls passed on. The window listing is the only state kept here. An enumeration
 * turns the engine's candidates into records whose picture pointers lead into a heap-allocated
 * Listing, which is filed under the address of its first record. Freeing looks that address up and
 * drops records, picture headers and pixels together.
 */
#include "windowthumbnail.h"

#include "windowthumbnailengine.h"

#include <QHash>
#include <QMutex>

#include <memory>
#include <vector>

namespace {

// What one zade_windowthumbnail_find_windows handed out, kept until it is freed.
struct Listing
{
    std::vector<ZadeThumbnailWindow> windows;
    std::vector<ZadeThumbnailPicture> pictures;
    std::vector<QImage> images;
};

QMutex g_listingsMutex;
QHash<ZadeThumbnailWindow *, Listing *> g_listings;

QRect toRect(const ZadeThumbnailRect *rect)
{
    // The incoming right and bottom are exclusive while QRect's corner points are inclusive, hence
    // the -1: left 10 and right 110 give a width of 100.
    return rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                : QRect();
}

} // namespace

ZadeThumbnailWindow *zade_windowthumbnail_find_windows(int *count)
{
    const QVector<WindowThumbnailEngine::Candidate> candidates
        = WindowThumbnailEngine::instance().findWindows();
    auto listing = std::make_unique<Listing>();
    const size_t n = size_t(candidates.size());
    // Reserved up front: the records point into these vectors.
    listing->windows.resize(n);
    // The spare element makes data() a real address even with no candidates, so an empty listing
    // still has its own key and the caller gets no null.
    listing->windows.reserve(n + 1);
    listing->pictures.resize(2 * n);
    // A reallocation at the second push_back would leave the icon reference below dangling.
    listing->images.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const WindowThumbnailEngine::Candidate &candidate = candidates.at(int(i));
        listing->images.push_back(candidate.icon.convertToFormat(QImage::Format_ARGB32));
        const QImage &icon = listing->images.back();
        listing->images.push_back(candidate.preview.convertToFormat(QImage::Format_ARGB32));
        const QImage &preview = listing->images.back();
        WindowThumbnailEngine::fillRecord(candidate, icon, preview, &listing->windows[i],
                                          &listing->pictures[2 * i],
                                          &listing->pictures[2 * i + 1]);
    }
    if (count) {
        *count = int(n);
    }
    ZadeThumbnailWindow *windows = listing->windows.data();
    QMutexLocker lock(&g_listingsMutex);
    // From here the table owns the listing, until the free call takes it out.
    g_listings.insert(windows, listing.release());
    return windows;
}

void zade_windowthumbnail_free_windows(ZadeThumbnailWindow *windows, int)
{
    Listing *listing = nullptr;
    {
        QMutexLocker lock(&g_listingsMutex);
        // An address that is not in the table, such as one freed before, yields null, and deleting
        // null does nothing.
        listing = g_listings.take(windows);
    }
    delete listing;
}

bool zade_windowthumbnail_register(ZadeWindowHandle destination, int thumbnailId,
                                   const ZadeThumbnailRect *destRect,
                                   const ZadeThumbnailRect *clipRect)
{
    if (!destRect || !clipRect) {
        return false;
    }
    return WindowThumbnailEngine::instance().registerPreview(destination, thumbnailId,
                                                             toRect(destRect), toRect(clipRect));
}

bool zade_windowthumbnail_update(int thumbnailId, const ZadeThumbnailRect *destRect,
                                 const ZadeThumbnailRect *clipRect)
{
    if (!destRect || !clipRect) {
        return false;
    }
    return WindowThumbnailEngine::instance().updatePreview(thumbnailId, toRect(destRect),
                                                           toRect(clipRect));
}

void zade_windowthumbnail_unregister(int thumbnailId)
{
    WindowThumbnailEngine::instance().unregisterPreview(thumbnailId);
}

void zade_windowthumbnail_reg_window_status_change_notify(ZadeThumbnailStatusCallback callback,
                                                          void *userData)
{
    WindowThumbnailEngine::instance().setStatusCallback(callback, userData);
}

int zade_windowthumbnail_show_source_window(ZadeWindowHandle window, int show)
{
    return WindowThumbnailEngine::instance().showSourceWindow(window, show);
}
