#include "X11Tray.h"

#include "X11Menus.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orvo::platform::x11 {

using namespace display;

namespace {

constexpr long kRequestDock = 0; // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXembedMapped = 1;
// The tool tip as the program's own: the panel colour with a border.
constexpr uint32_t kToolTipBackground = palette::kPanel;
constexpr uint32_t kToolTipText = palette::kText;
constexpr uint32_t kToolTipBorder = palette::kBorder;

// 0xAARRGGBB with the colour premultiplied by its alpha, as RENDER's ARGB32 format holds it.
uint32_t premultiplied(uint32_t pixel)
{
    const uint32_t alpha = pixel >> 24;
    auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * alpha + 127) / 255 << shift; };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

int pictureSize(const Picture& picture)
{
    return std::max(picture.width, picture.height);
}

void cancel(CFRunLoopTimerRef& timer)
{
    if (!timer)
        return;
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    timer = nullptr;
}

} // namespace

TrayIcon::TrayIcon(X11Display::Impl& connection, MenuPainter& painter) : m_c(connection), m_painter(painter)
{
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(m_c.screen);
    m_selection = XInternAtom(m_c.dpy, selection.c_str(), False);
    m_opcode = XInternAtom(m_c.dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    m_manager = XInternAtom(m_c.dpy, "MANAGER", False);
    m_xembedInfo = XInternAtom(m_c.dpy, "_XEMBED_INFO", False);
    m_iconSize = XInternAtom(m_c.dpy, "_NET_SYSTEM_TRAY_ICON_SIZE", False);
    int eventBase = 0, errorBase = 0;
    m_hasRender = XRenderQueryExtension(m_c.dpy, &eventBase, &errorBase);
    // MANAGER announcements go to the root window's StructureNotify listeners.
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_c.dpy, m_c.root, &attributes);
    XSelectInput(m_c.dpy, m_c.root, attributes.your_event_mask | StructureNotifyMask);
}

TrayIcon::~TrayIcon()
{
    set(nullptr);
}

void TrayIcon::set(const StatusItemModel* item)
{
    hideToolTip();
    if (!item) {
        m_shown = false;
        if (m_icon)
            XDestroyWindow(m_c.dpy, m_icon);
        m_icon = 0;
        m_docked = m_awaitingDock = m_viewable = false;
        cancel(m_dockTimer);
        XFlush(m_c.dpy);
        return;
    }
    const bool newImage = !m_shown || item->image != m_item.image;
    m_item = *item;
    m_shown = true;
    if (newImage)
        m_pictures = bundlePictures(m_item.image);
    if (!m_icon) {
        createIcon();
        m_c.placeWindows();
    } else if (m_docked) {
        draw();
    }
    XFlush(m_c.dpy);
}

void TrayIcon::createIcon()
{
    // The tray's own visual and depth, with its background showing through. Override-redirect:
    // a tray that ends hands the icon back to the root window (its save-set) and maps it there,
    // and no window manager may take it for a window of its own meanwhile.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixmap = ParentRelative;
    attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | ButtonPressMask |
                            EnterWindowMask | LeaveWindowMask;
    m_size = m_askedSize;
    m_icon = XCreateWindow(m_c.dpy, m_c.root, 0, 0, static_cast<unsigned>(m_size),
                           static_cast<unsigned>(m_size), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    const long info[2] = {0, kXembedMapped};
    XChangeProperty(m_c.dpy, m_icon, m_xembedInfo, m_xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    std::string className = applicationName();
    XClassHint classHint{className.data(), className.data()};
    XSetClassHint(m_c.dpy, m_icon, &classHint);
    setSizeHints();
    dock();
}

void TrayIcon::setSizeHints()
{
    // Trays size the icons they embed from these.
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.min_height = std::min(kMinimumSize, m_askedSize);
    hints.base_width = hints.base_height = m_askedSize;
    XSetWMNormalHints(m_c.dpy, m_icon, &hints);
}

void TrayIcon::dock()
{
    m_owner = XGetSelectionOwner(m_c.dpy, m_selection);
    if (!m_owner || !m_icon)
        return;
    // Hear when the tray goes, and what icon size it asks for.
    XSelectInput(m_c.dpy, m_owner, StructureNotifyMask);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int size = kPreferredSize;
    if (XGetWindowProperty(m_c.dpy, m_owner, m_iconSize, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1) {
        // Another client's value: only a plausible icon size is taken.
        const long asked = reinterpret_cast<long*>(data)[0];
        if (asked >= 8 && asked <= 256)
            size = static_cast<int>(asked);
    }
    if (data)
        XFree(data);
    if (size != m_askedSize) {
        m_askedSize = size;
        XResizeWindow(m_c.dpy, m_icon, static_cast<unsigned>(size), static_cast<unsigned>(size));
        setSizeHints();
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = m_owner;
    request.xclient.message_type = m_opcode;
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = kRequestDock;
    request.xclient.data.l[2] = static_cast<long>(m_icon);
    XSendEvent(m_c.dpy, m_owner, False, NoEventMask, &request);
    XFlush(m_c.dpy);
    setDocking(m_docked, true);
    startDockTimer();
}

void TrayIcon::startDockTimer()
{
    cancel(m_dockTimer);
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    m_dockTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kDockWait, 0, 0, 0,
                                       dockTimerFired, &context);
    CFRunLoopAddTimer(CFRunLoopGetMain(), m_dockTimer, kCFRunLoopCommonModes);
}

void TrayIcon::dockTimerFired(CFRunLoopTimerRef, void* info)
{
    auto* icon = static_cast<TrayIcon*>(info);
    cancel(icon->m_dockTimer);
    // Nothing is asked of a server that has gone; else the tray did not answer.
    if (!icon->m_c.lost)
        icon->setDocking(icon->m_docked, false);
}

bool TrayIcon::handle(const XEvent& event)
{
    if (event.type == ClientMessage && event.xclient.window == m_c.root &&
        event.xclient.message_type == m_manager &&
        static_cast<Atom>(event.xclient.data.l[1]) == m_selection) {
        if (m_shown)
            dock();
        return true;
    }
    if (event.type == DestroyNotify && m_owner && event.xdestroywindow.window == m_owner) {
        m_owner = 0;
        if (m_icon)
            XUnmapWindow(m_c.dpy, m_icon); // the tray handed it back to the root window
        setDocking(false, false);
        return true;
    }
    if (event.type == DestroyNotify && m_icon && event.xdestroywindow.window == m_icon) {
        // It went with the tray's window it was docked in: a new one waits for the next tray.
        hideToolTip();
        m_icon = 0;
        m_docked = m_awaitingDock = m_viewable = false;
        cancel(m_dockTimer);
        if (m_shown)
            createIcon();
        m_c.placeWindows();
        return true;
    }
    if (m_toolTip && event.xany.window == m_toolTip) {
        if (event.type == Expose && event.xexpose.count == 0)
            drawToolTip();
        return true;
    }
    if (!m_icon || event.xany.window != m_icon)
        return false;
    switch (event.type) {
    case ReparentNotify:
        // Back on the root window (a tray that ended, through its save-set, mapped it there): out
        // of sight at once, until the next tray.
        if (event.xreparent.parent == m_c.root) {
            hideToolTip();
            XUnmapWindow(m_c.dpy, m_icon);
            setDocking(false, false);
        } else {
            // In a tray, which holds it once it shows it (or while the dock's wait lasts).
            m_viewRechecked = false;
            setDocking(true, m_dockTimer != nullptr);
        }
        break;
    case MapNotify:
        // The save-set's map comes after the reparent to the root: an icon on the root would
        // sit above every window.
        if (!m_docked)
            XUnmapWindow(m_c.dpy, m_icon);
        setDocking(m_docked, m_dockTimer != nullptr);
        break;
    case UnmapNotify:
    case VisibilityNotify:
        setDocking(m_docked, m_dockTimer != nullptr);
        break;
    case ConfigureNotify: {
        // The size the tray gives: the picture that fits it best, centred.
        const int size = std::max(1, std::min(event.xconfigure.width, event.xconfigure.height));
        const bool resized = size != m_size;
        m_size = size;
        if (resized && m_docked)
            draw();
        break;
    }
    case Expose:
        if (event.xexpose.count == 0)
            draw();
        break;
    case ButtonPress: {
        hideToolTip();
        XRect icon;
        Window child = 0;
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_c.dpy, m_icon, &attributes);
        XTranslateCoordinates(m_c.dpy, m_icon, m_c.root, 0, 0, &icon.x, &icon.y, &child);
        icon.width = attributes.width;
        icon.height = attributes.height;
        if (m_c.menus)
            m_c.menus->openStatusMenu(icon);
        break;
    }
    case EnterNotify:
        if (!m_item.toolTip.empty() && !m_toolTipTimer) {
            CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
            m_toolTipTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kToolTipDelay, 0, 0,
                                                  0, toolTipTimerFired, &context);
            CFRunLoopAddTimer(CFRunLoopGetMain(), m_toolTipTimer, kCFRunLoopCommonModes);
        }
        break;
    case LeaveNotify:
        hideToolTip();
        break;
    default:
        break;
    }
    return true;
}

void TrayIcon::setDocking(bool docked, bool awaiting)
{
    const bool held = holdsIcon();
    m_docked = docked;
    // A tray that docks the icon where it is never shown (a panel without a tray tool that owns
    // the selection all the same) does not hold it.
    XWindowAttributes attributes{};
    m_viewable = docked && m_icon && XGetWindowAttributes(m_c.dpy, m_icon, &attributes) &&
                 attributes.map_state == IsViewable;
    m_awaitingDock = awaiting && !m_viewable;
    // The dock's wait runs out all the same: a panel may show the icon and hide itself just after,
    // which tells the icon nothing; the timer reads where it is then. An icon docked but not
    // shown yet is read again once, a wait later.
    if (!awaiting)
        cancel(m_dockTimer);
    if (docked && !m_viewable && !m_dockTimer && !m_viewRechecked) {
        m_viewRechecked = true;
        startDockTimer();
    }
    if (holdsIcon() != held)
        m_c.placeWindows();
}

void TrayIcon::draw()
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_c.dpy, m_icon, &attributes) || attributes.map_state != IsViewable)
        return;
    XClearWindow(m_c.dpy, m_icon);
    const int width = attributes.width, height = attributes.height;
    const int size = std::min(width, height);
    if (!m_pictures.empty() && drawPicture((width - size) / 2, (height - size) / 2, size, attributes))
        return;
    // No picture: the title, as much of it as fits.
    m_painter.text(m_icon, 2, (height - m_painter.lineHeight()) / 2 + m_painter.ascent(), m_item.title,
                   0x202020);
}

bool TrayIcon::drawPicture(int left, int top, int size, const XWindowAttributes& attributes)
{
    if (!m_hasRender || size <= 0)
        return false;
    XRenderPictFormat* argb = XRenderFindStandardFormat(m_c.dpy, PictStandardARGB32);
    XRenderPictFormat* windowFormat = XRenderFindVisualFormat(m_c.dpy, attributes.visual);
    if (!argb || !windowFormat)
        return false;
    // The largest picture that fits, drawn pixel for pixel; else the smallest, scaled down.
    const Picture* chosen = nullptr;
    for (const Picture& picture : m_pictures)
        if (pictureSize(picture) <= size && (!chosen || pictureSize(picture) > pictureSize(*chosen)))
            chosen = &picture;
    if (!chosen)
        for (const Picture& picture : m_pictures)
            if (!chosen || pictureSize(picture) < pictureSize(*chosen))
                chosen = &picture;
    const int drawn = std::min(size, pictureSize(*chosen));
    if (drawn <= 0)
        return false;
    left += (size - drawn) / 2;
    top += (size - drawn) / 2;

    // The picture goes to the server as a pixmap of its own and is composited over what the tray
    // shows behind the icon there: nothing of the tray's is read back.
    XImage* image = XCreateImage(m_c.dpy, attributes.visual, 32, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(drawn), static_cast<unsigned>(drawn), 32, 0);
    if (!image)
        return false;
    image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * drawn, 1));
    if (!image->data) {
        XDestroyImage(image);
        return false;
    }
    for (int y = 0; y < drawn; ++y)
        for (int x = 0; x < drawn; ++x)
            XPutPixel(image, x, y, premultiplied(chosen->sampleSquare(x, y, drawn)));
    const Pixmap pixmap =
        XCreatePixmap(m_c.dpy, m_icon, static_cast<unsigned>(drawn), static_cast<unsigned>(drawn), 32);
    GC gc = XCreateGC(m_c.dpy, pixmap, 0, nullptr);
    XPutImage(m_c.dpy, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(drawn),
              static_cast<unsigned>(drawn));
    XFreeGC(m_c.dpy, gc);
    XDestroyImage(image);
    const ::Picture source = XRenderCreatePicture(m_c.dpy, pixmap, argb, 0, nullptr);
    const ::Picture target = XRenderCreatePicture(m_c.dpy, m_icon, windowFormat, 0, nullptr);
    XRenderComposite(m_c.dpy, PictOpOver, source, 0, target, 0, 0, 0, 0, left, top,
                     static_cast<unsigned>(drawn), static_cast<unsigned>(drawn));
    XRenderFreePicture(m_c.dpy, target);
    XRenderFreePicture(m_c.dpy, source);
    XFreePixmap(m_c.dpy, pixmap);
    return true;
}

void TrayIcon::toolTipTimerFired(CFRunLoopTimerRef, void* info)
{
    auto* icon = static_cast<TrayIcon*>(info);
    if (icon->m_c.lost)
        cancel(icon->m_toolTipTimer); // nothing is asked of a server that has gone
    else
        icon->showToolTip();
}

void TrayIcon::showToolTip()
{
    cancel(m_toolTipTimer);
    if (m_toolTip || m_item.toolTip.empty() || !m_icon || (m_c.menus && m_c.menus->isOpen()))
        return;
    const int width = m_painter.textWidth(m_item.toolTip) + 12, height = m_painter.lineHeight() + 8;
    // Placed as the icon's menu is, 4 pixels off the icon: below it, or above it in a tray along
    // the bottom of the screen.
    XRect anchor{0, 0, m_size, m_size + 8};
    Window child = 0;
    XTranslateCoordinates(m_c.dpy, m_icon, m_c.root, 0, -4, &anchor.x, &anchor.y, &child);
    XWindowAttributes root{};
    XGetWindowAttributes(m_c.dpy, m_c.root, &root);
    const XRect at =
        placePopup(anchor, PopupSide::Underneath, width, height, {0, 0, root.width, root.height});
    const int x = at.x, y = at.y;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = m_c.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = kToolTipBackground;
    attributes.event_mask = ExposureMask;
    m_toolTip = XCreateWindow(m_c.dpy, m_c.root, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, 24, InputOutput, m_c.visual,
                              CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask,
                              &attributes);
    XMapRaised(m_c.dpy, m_toolTip);
    XFlush(m_c.dpy);
}

void TrayIcon::drawToolTip()
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_c.dpy, m_toolTip, &attributes);
    m_painter.fill(m_toolTip, 0, 0, attributes.width, attributes.height, kToolTipBorder);
    m_painter.fill(m_toolTip, 1, 1, attributes.width - 2, attributes.height - 2, kToolTipBackground);
    m_painter.text(m_toolTip, 6, 4 + m_painter.ascent(), m_item.toolTip, kToolTipText);
}

void TrayIcon::hideToolTip()
{
    cancel(m_toolTipTimer);
    if (m_toolTip) {
        XDestroyWindow(m_c.dpy, m_toolTip);
        m_toolTip = 0;
        XFlush(m_c.dpy);
    }
}

} // namespace orvo::platform::x11
