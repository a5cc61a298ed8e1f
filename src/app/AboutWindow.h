#pragma once
// The About window: any key closes it; the web-address line opens the page.
#include "platform/Window.h"

namespace win {

class AboutWindow : public plat::Window {
public:
    explicit AboutWindow(plat::WindowKey);

    void _CreateControls0();
    bool StaticText12_MouseDown(int x, int y);

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    bool Event_KeyDown(const plat::EventArgs& e) override;
};

} // namespace win

win::AboutWindow& AboutWindow();
