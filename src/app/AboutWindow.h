#pragma once
// The About window: any key closes it; the web-address line opens the page.
#include "platform/Window.h"

namespace win {

class AboutWindow : public plat::Window {
public:
    explicit AboutWindow(plat::WindowKey);

protected:
    void Layout() override;
    void CreateControls() override;
    bool Event_KeyDown(const plat::EventArgs& e) override;
};

} // namespace win

win::AboutWindow& AboutWindow();
