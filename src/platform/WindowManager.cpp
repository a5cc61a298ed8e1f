// The X11 window manager: what it calls itself, and a window it minimised
// shown again, through Qt's own connection.
#include "platform/Internal.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat::detail {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                         xcb_atom_t type)
{
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 256), nullptr));
}

// Qt's own connection to the X server; null off X11.
xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window a running window manager names in _NET_SUPPORTING_WM_CHECK on
// `w`, or none.
xcb_window_t checkWindow(xcb_connection_t* c, xcb_window_t w, xcb_atom_t check)
{
    const auto r = property(c, w, check, XCB_ATOM_WINDOW);
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
}

} // namespace

QString windowManagerName()
{
    xcb_connection_t* c = x11Connection();
    if (!c)
        return {};
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem)
        return {};
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t wm = checkWindow(c, screens.data->root, check);
    // A window manager that has gone leaves the root's property behind; its
    // check window, which names itself, goes with it.
    if (wm == XCB_WINDOW_NONE || checkWindow(c, wm, check) != wm)
        return {};
    const auto name = property(c, wm, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
    if (!name || name->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

void restoreMinimised(QWindow* w)
{
    // Qt's own request for the normal state does nothing here: it does not
    // know that the window manager minimised the window. Mapping the window
    // again is how a program leaves the iconic state under X11.
    xcb_connection_t* c = x11Connection();
    if (!c) {
        w->showNormal();
        return;
    }
    xcb_map_window(c, xcb_window_t(w->winId()));
    xcb_flush(c);
}

} // namespace plat::detail
