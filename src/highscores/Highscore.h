#pragma once
// The high-score window: the top-ten table, any key closes it.
#include "platform/Window.h"

namespace win {

class Highscore : public plat::Window {
public:
    explicit Highscore(plat::WindowKey);

protected:
    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;
    bool Event_KeyDown(const plat::EventArgs& e) override;
};

} // namespace win

win::Highscore& Highscore();
