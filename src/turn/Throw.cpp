// The throw, the end of each die's roll, the hold toggles and the record of
// the current player's open categories.
#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"
#include "turn/Turn.h"

namespace {

// A die may be thrown again when its well is empty or shows a free (diceup) picture. Any other
// picture, including a held one, keeps it.
bool isFree(const plat::PicturePtr& pic)
{
    if (!pic)
        return true;
    for (int v = 1; v <= scoring::kFaces; ++v)
        if (pic == media::diceup(v))
            return true;
    return false;
}

// counter is the value after the throw. After the first throw it is 2 and the caption says "Second
// throw". After the third throw it is 4, when a human is told to choose and a computer is shown as
// selecting. Any other value blanks the caption.
void showThrowCaption(win::Game& g, std::uint8_t counter, bool human, const std::string& name)
{
    if (counter == 2)
        g.setStatus("Second throw ", name);
    else if (counter == 3)
        g.setStatus("Last throw ", name);
    else if (counter == 4 && human)
        g.setStatus("Take your selection ", name);
    else if (counter == 4)
        g.setStatus("", name, " is selecting...");
    else
        g.setStatus("");
}

// Swaps die n between its free and its held picture, with the note of the
// swap. A die without a face (not thrown or rolling) is left alone.
void toggleDie(win::Game& g, int n)
{
    if (!turn::showsFace(g, n))
        return;
    auto& well = g.get<plat::ImageWell>(turn::dieName(n));
    for (int v = 1; v <= scoring::kFaces; ++v) {
        // A held picture flips to free and a free one to held. If the picture matches no face
        // either way, nothing changes, but the window still refreshes.
        const bool held = well.picture() == media::dicedown(v);
        if (!held && well.picture() != media::diceup(v))
            continue;
        auto& notes = g.notes();
        notes.setInstrument(116);
        // The lower note marks releasing a die and the higher note marks holding it.
        notes.playNote(held ? 50 : 60, 60);
        well.setPicture(held ? media::diceup(v) : media::dicedown(v));
        break;
    }
    g.refresh();
}

void endRoll(win::Game& g, int n)
{
    // The face is drawn only when the roll timer fires, so while the die rolls its picture stays
    // empty.
    const int v = plat::services().random->inRange(1, scoring::kFaces);
    g.setFace(n, v);
    g.get<plat::ImageWell>(turn::dieName(n)).setPicture(media::diceup(v));
}

} // namespace

namespace win {

void Game::DiceIT()
{
    if (!dicingEnabled())
        return;
    refresh();
    const std::uint8_t t = throwCounter();
    // Throws happen only while the counter is 1..3. At 4 or more, DiceIT only runs Brain.
    if (t <= turn::kLastThrow) {
        media::play(::Dice());
        for (int n = 1; n <= turn::kDice; ++n) {
            auto& well = get<plat::ImageWell>(turn::dieName(n));
            if (!isFree(well.picture()))
                continue;
            // Clearing the picture before arming the timer makes showsFace false for the whole
            // roll, so clicks then do nothing.
            well.setPicture(nullptr);
            turn::startTimer(*this, turn::rollTimerName(n));
        }
        refresh();
        const auto counter = std::uint8_t(t + 1);
        setThrowCounter(counter);
        showThrowCaption(*this, counter, kind() == sheet::PlayerKind::Human, playerName(currentPlayer()));
    }
    // Runs on every call that passes the enabled check, including one where no throw happened.
    Brain();
}

void Game::TimerX1_Action()
{
    endRoll(*this, 1);
}
void Game::TimerX2_Action()
{
    endRoll(*this, 2);
}
void Game::TimerX3_Action()
{
    endRoll(*this, 3);
}
void Game::TimerX4_Action()
{
    endRoll(*this, 4);
}
void Game::TimerX5_Action()
{
    endRoll(*this, 5);
}

void Game::Dice1Click()
{
    toggleDie(*this, 1);
}
void Game::Dice2Click()
{
    toggleDie(*this, 2);
}
void Game::Dice3Click()
{
    toggleDie(*this, 3);
}
void Game::Dice4Click()
{
    toggleDie(*this, 4);
}
void Game::Dice5Click()
{
    toggleDie(*this, 5);
}

void Game::Brain()
{
    const int p = currentPlayer();
    const bool column = p >= 1 && p <= sheet::kPlayers;
    std::uint8_t filled = 0;
    for (int k = 1; k <= sheet::kCategories; ++k) {
        // The flag is 1 when the current player's cell for category k holds any text, otherwise 0.
        // With a player outside 1..6, every flag is 0.
        const std::uint8_t flag = column && !text(sheet::categoryCell(k, p)).empty() ? 1 : 0;
        setCategoryFlag(k, flag);
        filled = std::uint8_t(filled + flag);
    }
    // For example, 5 of 13 filled gives 5/13*100 = 38.46, which truncates to 38; all 13 filled
    // gives 100.
    const int percent = static_cast<int>(filled / double(sheet::kCategories) * 100.0);
    setProgress(plat::toI8(percent));
}

} // namespace win
