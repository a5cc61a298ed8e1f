#pragma once
// The game window: one window that holds the whole state of a game in its
// controls. Events are bound to methods by name ("Canvas13_MouseDown"). The
// handlers that every control of a kind shares (focus, cursor, presses and
// clicks) are bound in one loop over the control records; the methods below
// are the handlers and game methods that do something of their own.
#include "platform/Window.h"
#include "scoring/Dice.h"
#include "sheet/State.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

class Game : public plat::Window {
public:
    explicit Game(plat::WindowKey);

    // Timer actions, in the timers' creation order.
    void Decision_Action();
    void TimerDiceIT_Action();
    void Timer1s_Action();
    void Timer2s_Action();
    void Timer3s_Action();
    void Timer4s_Action();
    void Timer5s_Action();
    void Timer6s_Action();
    void Timer3Kind_Action();
    void TimerFull_Action();
    void TimerSStreet_Action();
    void TimerStreet_Action();
    void TimerChance_Action();
    void Timer4Kind_Action();
    void TimerTavri_Action();
    void TimerDice1_Action();
    void TimerDice2_Action();
    void TimerDice3_Action();
    void TimerDice4_Action();
    void TimerDice5_Action();
    void TimerThrow_Action();
    void TimerRun_Action();
    void TimerComDice_Action();
    void Timer2Kind_Action();
    void Timer22Kind_Action();
    void TimerX1_Action();
    void TimerX2_Action();
    void TimerX3_Action();
    void TimerX4_Action();
    void TimerX5_Action();

    // The scorers, in sheet order.
    void EntryOne();
    void EntryTwo();
    void EntryThree();
    void EntryFour();
    void EntryFive();
    void EntrySix();
    void ThreeEach();
    void FourEach();
    void FullHouse();
    void SmallStreet();
    void Street();
    void Tavri();
    void Chance();

    // Sums, high-score entries, resets and the end of a game.
    void Totals();
    void EnterHighScore1();
    void EnterHighScore2();
    void EnterHighScore3();
    void EnterHighScore4();
    void EnterHighScore5();
    void EnterHighScore6();
    void ResetValues();
    void ResetValuesAll();
    void EndofGame();

    // The throw, the holds and the record of open categories.
    void DiceIT();
    void Dice1Click();
    void Dice2Click();
    void Dice3Click();
    void Dice4Click();
    void Dice5Click();
    void Brain();

    // Whose turn it is, and the computer's plays.
    void CheckKind();
    void ComputerPlayer();
    void ComTavri();
    void Com4Kind();
    void Com3Kind();
    void ComFullHouse();
    void ComStreet();
    void ComSmallStreet1();
    void ComSmallStreet2();
    void ComSmallStreet3();
    void Com2Times2();
    void Com2Kind();
    void ComNothing();
    void NeutralDice();

    // The handler of `control`'s `event` ("GotFocus", "MouseEnter",
    // "MouseDown", "Action") that every control of its kind shares: a field
    // handing the focus on, the cursor on entering, presses and clicks.
    // FunctionNotFoundException when no shared handler serves it.
    plat::Handler sharedHandler(const std::string& control, const std::string& event);

    // The state, typed: each accessor reads or writes one state field with
    // the conversion its readers use.
    std::uint8_t currentPlayer() const; // whichPlayerField, 8 bits
    double currentPlayerNumber() const; // the same, as a number
    void setCurrentPlayer(int p);
    std::uint8_t throwCounter() const; // whichTurnField, 8 bits: the next throw
    double throwNumber() const;        // the same, as a number
    void setThrowCounter(std::uint8_t t);
    std::uint8_t playerCount() const; // totalPlayersField, 8 bits
    void setPlayerCountText(const std::string& count);
    sheet::PlayerKind kind() const;
    void setKind(sheet::PlayerKind k);
    bool dicingEnabled() const;
    void setDicingEnabled(bool on);
    std::uint8_t face(int n) const; // die n's face (1..5), 8 bits; 0 when empty
    scoring::Faces faces() const;   // the five, die 1 first
    void setFace(int n, int v);
    void clearFace(int n);
    std::uint8_t categoryFlag(int k) const;  // category k's flag, 8 bits: 0 = open
    bool categoryFlagReadsOpen(int k) const; // the flag's text is exactly "0"
    void setCategoryFlag(int k, std::uint8_t flag);
    std::uint8_t progress() const; // per cent of categories filled, 8 bits
    void setProgress(std::int8_t percent);
    // The status line is the throw button's caption; the game has ended
    // while it reads "End of Game!".
    std::string status() const;
    void setStatus(const std::string& caption);
    // A status line that names a player: where it is too long for the
    // button, only the name is cut.
    void setStatus(const std::string& lead, const std::string& name, const std::string& tail = "");
    bool ended() const;
    void showEnded();
    // Player p's name (1..6); the empty text for any other p.
    std::string playerName(int p) const;
    void setPlayerName(int p, const std::string& name);

    // What the welcome window's Start writes: the six names (empty ones
    // included), the start prompt, throwing allowed and the player count.
    void takeStart(const std::vector<std::string>& names, const std::string& count);

    // Controls by what they do.
    plat::BevelButton& throwButton() const;
    plat::TextField& focusSink() const;
    plat::NotePlayer& notes() const;

    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void _CreateControls3();
    void _CreateControls4();

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    void Event_Open() override;
};

} // namespace win

// The accessor: the single game window, created at the first reference.
win::Game& Game();
