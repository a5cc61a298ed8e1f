// The About window: logo, name, version, the project's lines and credits.
#include "app/AboutWindow.h"

#include "app/AboutTexts.h"
#include "app/Media.h"
#include "platform/Services.h"

#include <string>
#include <vector>

namespace {

using plat::Props;

using plat::ControlRecord;

// A centred line of text, 260 wide at the left margin.
ControlRecord line(const char* name, int top, int height, std::string_view text, int size, bool bold = false,
                   bool multiline = false, std::string_view helpTag = {})
{
    // Every line shares left 20 and width 260, so in the 300-wide window each is centred with 20
    // pixels free on both sides; only top, height, size, weight, wrapping and help tag differ
    // between calls.
    Props p;
    p.left = 20;
    p.top = top;
    p.width = 260;
    p.height = height;
    p.text = std::string(text);
    p.font = "System";
    p.fontSize = size;
    p.bold = bold;
    p.italic = false;
    p.underline = false;
    p.textColor = plat::Color::rgb(0x000000);
    p.alignment = plat::Align::Center;
    p.multiline = multiline;
    p.enabled = true;
    p.visible = true;
    // An empty help tag leaves the control's tag unset rather than setting an empty one.
    if (!helpTag.empty())
        p.helpTag = std::string(helpTag);
    return {name, plat::ControlKind::StaticText, p, {}};
}

ControlRecord logoArea()
{
    Props p;
    // 118 centres the 65-wide area: (300 − 65) / 2 = 117.5, rounded up.
    p.left = 118;
    p.top = 14;
    p.width = 65;
    p.height = 70;
    p.acceptFocus = false;
    p.eraseBackground = true;
    p.visible = true;
    p.enabled = true;
    // Without its picture the area simply stays empty.
    if (plat::PicturePtr picture = logo())
        p.backdrop = picture;
    return {"Canvas1", plat::ControlKind::Canvas, p, {}};
}

std::vector<ControlRecord> controlRecords()
{
    ControlRecord homePage =
        line("StaticText12", 182, 20, about::kHomePage, 9, false, false, about::kHomePageTag);
    // Only the home-page line is underlined and subscribes to MouseDown; the other lines take no
    // clicks.
    homePage.props.underline = true;
    homePage.events = {"MouseDown"};
    // The records are not in top-to-bottom order; each carries its own top, from the name at 98
    // down to the voices line ending at 323 + 14 = 337, inside the 357-high window.
    return {
        logoArea(),
        line("StaticText5", 283, 14, about::kThanks, 10, true, true, about::kCreditTag),
        line("StaticText6", 267, 13, about::kThanksHeading, 9),
        line("StaticText7", 323, 14, about::kVoices, 10, true, true, about::kCreditTag),
        line("StaticText8", 307, 13, about::kVoicesHeading, 9),
        line("StaticText9", 98, 28, about::kProductName, 14, true),
        line("StaticText10", 120, 13, about::kVersion, 9),
        line("StaticText11", 165, 20, about::kContact, 14),
        homePage,
        line("StaticText1", 143, 16, about::kRights, 10),
        line("StaticText2", 225, 18, about::kFreeware, 12, true),
    };
}

} // namespace

namespace win {

AboutWindow::AboutWindow(plat::WindowKey) : plat::Window("AboutWindow.AboutWindow")
{
    // The handler is registered under the home-page control's name joined to its event, and passes
    // on only the click position.
    defineMethod("StaticText12_MouseDown",
                 [this](const plat::EventArgs& e) { return StaticText12_MouseDown(e.x, e.y); });
}

void AboutWindow::Layout()
{
    plat::WindowProps p;
    p.title = std::string(about::kTitle);
    // Fixed: the content needs every one of the 357 pixels.
    p.width = p.minWidth = p.maxWidth = 300;
    p.height = p.minHeight = p.maxHeight = 357;
    p.frame = 9;
    p.closeButton = true;
    p.resizeable = false;
    p.maximizeButton = false;
    p.minimizeButton = false;
    p.fullScreen = false;
    p.menuBarVisible = true;
    p.hasBackColor = false;
    p.visible = true;
    applyLayout(p);
}

void AboutWindow::CreateControls()
{
    _CreateControls0();
}

void AboutWindow::_CreateControls0()
{
    // Controls are created in the order controlRecords lists them, from a list built afresh on
    // each call.
    for (const ControlRecord& record : controlRecords())
        create(record);
}

bool AboutWindow::StaticText12_MouseDown(int, int)
{
    plat::openWebAddress(std::string(about::kHomePage));
    return false;
}

void AboutWindow::AddMenuHandlers() {}

bool AboutWindow::Event_KeyDown(const plat::EventArgs&)
{
    // Nothing of this window may be touched after it is closed.
    close();
    return false;
}

} // namespace win

win::AboutWindow& AboutWindow()
{
    // Returns the one shared instance, found under the same name the constructor passes to
    // plat::Window.
    return plat::singleWindow<win::AboutWindow>("AboutWindow.AboutWindow");
}
