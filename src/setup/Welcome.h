#pragma once
// The welcome window: players' number, names, human or computer; start,
// high scores, about, donate, quit.
#include "platform/Window.h"
#include "setup/Names.h"

#include <string>
#include <string_view>

// The six player rows; a row's controls carry its number.
#define WELCOME_ROWS(X) X(1) X(2) X(3) X(4) X(5) X(6)

namespace setup {

// Where Donate takes the user.
inline constexpr std::string_view kDonationPage = "https://tavri.example.org/donate";

} // namespace setup

namespace win {

class Welcome : public plat::Window {
public:
    explicit Welcome(plat::WindowKey);

    // Per row K: the count button, the name field's keystroke and text
    // change, and the human (K1) and computer (K2) boxes' completed change.
#define X(k)                                                                                                 \
    void BevelButton##k##_Action();                                                                          \
    bool Name##k##_KeyDown(const std::string& key);                                                          \
    void Name##k##_TextChange();                                                                             \
    void CheckBox##k##1_Action();                                                                            \
    void CheckBox##k##2_Action();
    WELCOME_ROWS(X)
#undef X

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
