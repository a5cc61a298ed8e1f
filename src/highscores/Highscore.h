#pragma once
// The high-score window: the top-ten table, any key closes it. Its twenty
// fields Score1-Score10 and High1-High10 are the only copy of the table
// between reads of the file.
#include "highscores/Store.h"
#include "platform/Window.h"

#include <string>

namespace win {

class Highscore : public plat::Window {
public:
    explicit Highscore(plat::WindowKey);

    void _CreateControls0();
    void TickField2_MouseEnter();
    void Clear_Action();

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    bool Event_KeyDown(const plat::EventArgs& e) override;

private:
    void giveFocusToSink();
};

} // namespace win

// The single high-score window, created (and so shown) at the first
// reference after it was closed.
win::Highscore& Highscore();

// Reads the high-score file into the window's rows. A missing or empty file
// changes nothing and does not create the window; ranks the file does not
// reach keep their text. A file that cannot be read is reported to the user
// and left as it is.
void GetTheHighScores();

namespace highscores {
// Names of the table fields of rank 1..10.
std::string scoreField(int rank);
std::string nameField(int rank);
// GetTheHighScores without the message: what the file held.
Stored loadIntoWindow();
// Shows `stored` in the window's rows, as GetTheHighScores does.
void showStored(const Stored& stored);
} // namespace highscores
