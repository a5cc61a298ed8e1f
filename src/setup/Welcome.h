#pragma once
// The welcome window: players' number, names, human or computer; start,
// high scores, about, donate, quit.
#include "platform/Window.h"

namespace win {

class Welcome : public plat::Window {
public:
    explicit Welcome(plat::WindowKey);

protected:
    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;
};

} // namespace win

win::Welcome& Welcome();
