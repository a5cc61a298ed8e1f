#pragma once
// Pieces shared by the platform layer's own sources; game code never
// includes this.
#include "platform/Media.h"

#include <QImage>
#include <QString>

class QWidget;
class QWindow;

namespace plat::detail {

// Makes sure the compiled-in resources are registered (the resource object
// file sits in a static library and would otherwise be dropped).
void initResources();

class QtPicture : public Picture {
public:
    explicit QtPicture(QImage image) : image_(std::move(image)) {}
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    const QImage& image() const override { return image_; }

private:
    QImage image_;
};

// A sound of the built-in resource file: its number and where Qt finds it.
class QtSound : public Sound {
public:
    QtSound(int number, QString path) : Sound(number), path_(std::move(path)) {}
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Leaves w, a small window not shown yet, without a minimise box under any
// window manager, and brings it back should one minimise it all the same:
// minimising it would take the full-screen window it belongs to off the
// screen with it, or lose it.
void offerNoMinimise(QWidget* w);

// Asks the windowing system to give the keyboard to `top`, a window of the
// program's that it has just shown.
void askKeyboard(QWidget* top);

// The window a message box comes over: the active one, or the one last
// asked for the keyboard while the windowing system has not yet given the
// keyboard to any of the program's windows, once it has it (waiting on
// the event loop, without the player's input, for a few seconds at most).
// Null when there is none.
QWidget* keyboardWindow();

// Shows a window that the window manager has minimised again.
void restoreMinimised(QWindow* w);

// The name the running X11 window manager gives itself ("Openbox",
// "Mutter" ...); empty without one or off X11.
QString windowManagerName();

QString toQt(const std::string& s);
std::string fromQt(const QString& s);

} // namespace plat::detail
