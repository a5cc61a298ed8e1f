// The display services of this machine: one display per screen of the
// windowing system. Capturing and switching change no real screen setting;
// they record the chosen mode, which the platform layer presents the
// full-screen windows in. The menu bar and window levels have nothing to map
// to here and are only kept in the model. Ctrl+H and Ctrl+Q are the Hide and
// Quit commands, offered to the installed command handlers first.
#include "displayservices/DisplayServices.h"
#include "platform/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ds {

namespace {

class RealDisplays;

// Turns the two command keys into command events, before any window sees
// them: the keys never reach a window, whatever the handlers decide.
class CommandKeys : public QObject {
public:
    explicit CommandKeys(RealDisplays& displays) : displays_(displays) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RealDisplays& displays_;
};

class RealDisplays : public Displays {
public:
    RealDisplays()
    {
        for (const plat::ScreenInfo& screen : plat::screens()) {
            const int depth = screen.depth > 0 ? screen.depth : 32;
            const double refresh = screen.refreshRate > 0 ? screen.refreshRate : 60.0;
            std::vector<Ref> modes;
            std::vector<std::pair<int, int>> sizes = {{640, 480}, {800, 600}, {1024, 768}};
            if (std::find(sizes.begin(), sizes.end(), std::pair{screen.width, screen.height}) == sizes.end())
                sizes.emplace_back(screen.width, screen.height);
            int current = -1;
            for (const auto& [w, h] : sizes) {
                if (w == screen.width && h == screen.height)
                    current = int(modes.size());
                modes.push_back(mode(w, h, depth, refresh));
            }
            addDisplay(modes, current, float(screen.x), float(screen.y));
        }
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            keys_ = new CommandKeys(*this);
            app->installEventFilter(keys_);
        }
    }

    ~RealDisplays() override
    {
        if (QCoreApplication::instance() && keys_)
            QCoreApplication::instance()->removeEventFilter(keys_);
        delete keys_;
    }

protected:
    void modeSwitched(const Display& d) override
    {
        if (captured())
            plat::setPresentationMode(int(modeLong(d.currentMode, "Width")),
                                      int(modeLong(d.currentMode, "Height")));
    }

    void captureChanged(bool on) override
    {
        if (!on)
            plat::setPresentationMode(0, 0);
    }

    void defaultCommand(FourCC command) override
    {
        if (command == kHICommandQuit) {
            plat::quit(0);
        } else if (command == kHICommandHide) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->showMinimized();
        }
    }

private:
    CommandKeys* keys_ = nullptr;
};

bool CommandKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::ControlModifier || (key->key() != Qt::Key_H && key->key() != Qt::Key_Q))
        return QObject::eventFilter(watched, event);
    if (!key->isAutoRepeat())
        displays_.dispatchCommand(key->key() == Qt::Key_H ? kHICommandHide : kHICommandQuit);
    return true;
}

} // namespace

std::shared_ptr<Displays> realDisplays()
{
    return std::make_shared<RealDisplays>();
}

} // namespace ds
