#pragma once
// The welcome window: players' number, names, human or computer; start,
// high scores, about, donate, quit.
#include "platform/Window.h"
#include "setup/Names.h"

#include <string>
#include <string_view>

namespace setup {

// Where Donate takes the user.
inline constexpr std::string_view kDonationPage = "https://tavri.example.org/donate";

} // namespace setup

namespace win {

class Welcome : public plat::Window {
public:
    explicit Welcome(plat::WindowKey);

    // Each row K's handlers (BevelButtonK_Action, NameK_KeyDown,
    // NameK_TextChange, CheckBoxK1_Action, CheckBoxK2_Action) are bound in the
    // constructor to the private functions below; these are the rest.
    void PushButton5_Action(); // Start
    void PushButton2_Action(); // High Scores
    void PushButton3_Action(); // Quit
    void Timer1_Action();
    void PushButton6_Action(); // About
    void PushButton7_Action(); // Donate
    void ClearIt();

    // Whether row k's human box, or its computer box, is set.
    bool humanChosen(int k) const;
    bool computerChosen(int k) const;

protected:
    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;

private:
    void chooseCount(int k);
    void nameKey(int k);
    void keepNameClean(int k);
    void kindChanged(int row, int column);
};

} // namespace win

win::Welcome& Welcome();
