// A real window on an X server, clicked with the real pointer.
#include "input_real.h"

#include "platform/Application.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <QFileInfo>

using namespace plat;

namespace {

// A full-screen window with two push buttons. Each button's MouseEnter, MouseDown and Action
// handlers append "<button>_<event>" to events, so a test can read which handlers ran and in what
// order.
class ClickWindow : public Window {
public:
    explicit ClickWindow(WindowKey) : Window("Test.ClickWindow") {}
    std::vector<std::string> events;

protected:
    void Layout() override
    {
        WindowProps p;
        p.title = "Click test";
        p.width = 1024;
        p.height = 768;
        p.hasBackColor = true;
        p.backColor = Color::rgb(0x204020);
        p.fullScreen = true;
        p.visible = true;
        applyLayout(p);
    }
    void CreateControls() override
    {
        struct Row {
            const char* name;
            int left, top, width, height;
            const char* caption;
        };
        // PushButton1 spans 800 to 960 across and 600 to 660 down, so its middle is (880, 630),
        // the point the test clicks; PushButton2 lies far from it.
        for (const Row& r : {Row{"PushButton1", 800, 600, 160, 60, "Click me"},
                             Row{"PushButton2", 40, 40, 120, 40, "Other"}}) {
            auto& b = add<PushButton>(r.name);
            Props p;
            p.left = r.left;
            p.top = r.top;
            p.width = r.width;
            p.height = r.height;
            p.text = r.caption;
            b.apply(p);
            for (const char* event : {"MouseEnter", "MouseDown", "Action"}) {
                const std::string method = std::string(r.name) + "_" + event;
                // method is captured by value, so each handler keeps its own name once the loop
                // has moved on.
                defineMethod(method, [this, method](const EventArgs&) {
                    events.push_back(method);
                    return false;
                });
                bindEvent(r.name, event);
            }
        }
    }
};

} // namespace

TEST(PlatformRealWindow, RealClickRunsTheHandlersThroughTheFullScreenPresentation)
{
    ASSERT_TRUE(displayAvailable());
    test::Harness h;
    setPresentationMode(1024, 768);
    auto& w = singleWindow<ClickWindow>("Test.ClickWindow");
    ASSERT_TRUE(w.isVisible());
    QWidget* shown = w.screenWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    // A click before the window manager has placed the window may land on what lay there before.
    ASSERT_TRUE(realinput::waitPlaced(shown));

    // The screen is filled, the window scaled to fit with its aspect kept.
    const QRect screen = shown->screen()->geometry();
    EXPECT_EQ(shown->geometry(), screen);
    const QPoint topLeft = realinput::onScreen(w, QPoint(0, 0));
    const QPoint bottomRight = realinput::onScreen(w, QPoint(1024, 768));
    // The window keeps its aspect: on a 1920 x 1080 screen, min(1.875, 1.40625) = 1.40625, so 1024
    // x 768 spans 1440 x 1080 pixels, within 2 pixels.
    const double scale = std::min(screen.width() / 1024.0, screen.height() / 768.0);
    EXPECT_NEAR(bottomRight.x() - topLeft.x(), 1024 * scale, 2);
    EXPECT_NEAR(bottomRight.y() - topLeft.y(), 768 * scale, 2);

    const QPoint target = realinput::onScreen(w, QPoint(880, 630)); // middle of PushButton1
    // The geometry checks above still run without xdotool; only the real click needs it.
    if (!realinput::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(realinput::clickAt(shown, target));
    // Waits up to 5 s for one Action; then the whole list must be exactly these three, so any
    // PushButton2 event or repeat fails.
    QTRY_VERIFY_WITH_TIMEOUT(std::count(w.events.begin(), w.events.end(), "PushButton1_Action") == 1, 5000);
    const std::vector<std::string> expected{"PushButton1_MouseEnter", "PushButton1_MouseDown",
                                            "PushButton1_Action"};
    EXPECT_EQ(w.events, expected);
    EXPECT_TRUE(h.messages->shown.empty());

    const std::string path = test::saveScreenshot(w, "platform_real_window.png");
    ASSERT_FALSE(path.empty());
    // Over 1000 bytes: the picture was actually written, not just created.
    EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 1000);
    setPresentationMode(0, 0);
}
