#pragma once
// Real Qt input on the controls of a window: presses, completed clicks,
// presses released elsewhere, the pointer entering, keys and typing. Shared
// by the input and setup tests.
#include "platform/Controls.h"
#include "platform/Window.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include <string>

namespace inputtest {

inline QPoint centre(const plat::Control& c)
{
    return QPoint(c.width() / 2, c.height() / 2);
}

// The mouse button goes down over the control and stays down.
inline void press(const plat::Control& c)
{
    QTest::mousePress(c.widget(), Qt::LeftButton, {}, centre(c));
}

// A completed click: pressed and released over the control.
inline void click(const plat::Control& c)
{
    QTest::mouseClick(c.widget(), Qt::LeftButton, {}, centre(c));
}

// Pressed over the control, then the pointer leaves and the button comes up
// outside: no completed click.
inline void pressAndSlideOff(const plat::Control& c)
{
    QWidget* w = c.widget();
    QTest::mousePress(w, Qt::LeftButton, {}, centre(c));
    QTest::mouseMove(w, QPoint(c.width() + 40, c.height() + 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(c.width() + 40, c.height() + 40));
}

// The widget that a press at `at` (window coordinates) reaches: the topmost
// child there, as the window's own event delivery finds it.
inline QWidget* widgetAt(const plat::Window& w, QPoint at)
{
    return w.widget()->childAt(at);
}

// A press at a point of the window, delivered to whatever lies in front there.
inline QWidget* pressAt(const plat::Window& w, QPoint at)
{
    QWidget* target = widgetAt(w, at);
    if (target)
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(w.widget(), at));
    return target;
}

// The window-coordinate centre of a control.
inline QPoint centreInWindow(const plat::Control& c)
{
    return QPoint(c.left() + c.width() / 2, c.top() + c.height() / 2);
}

// The pointer moves onto the control.
inline void enter(const plat::Control& c)
{
    const QPointF local(centre(c));
    QEnterEvent e(local, local, QPointF(c.widget()->mapToGlobal(centre(c))));
    QApplication::sendEvent(c.widget(), &e);
}

inline void activate(const plat::Window& w)
{
    QWidget* top = w.screenWidget();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    (void)QTest::qWaitForWindowActive(top, 1000);
}

} // namespace inputtest
