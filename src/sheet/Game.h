#pragma once
// The game window: one window that holds the whole state of a game in its
// controls. Its handler methods are bound to the controls' events by name
// ("Canvas13_MouseDown"); the lists below are the one source of those names,
// used both to declare the methods and to fill the window's method table.
#include "platform/Window.h"
#include "sheet/State.h"

#include <cstdint>
#include <string>
#include <vector>

// Sheet fields and name fields that hand the focus on (EditField70 included:
// no sheet field may keep a caret).
#define GAME_GOTFOCUS(X)                                                                                     \
    X(EditField21)                                                                                           \
    X(EditField28) X(EditField35) X(EditField42) X(EditField49) X(EditField54) X(EditField55) X(             \
        EditField56) X(EditField61) X(EditField62) X(EditField63) X(EditField68) X(EditField69)              \
        X(EditField77) X(EditField84) X(EditField91) X(EditField98) X(EditField105) X(EditField112) X(       \
            EditField119) X(EditField124) X(EditField125) X(EditField126) X(EditField130) X(EditField131)    \
            X(EditField132) X(EditField14) X(EditField12) X(EditField13) X(EditField19) X(EditField20) X(    \
                EditField26) X(EditField27) X(EditField33) X(EditField34) X(EditField40) X(EditField41)      \
                X(EditField47) X(EditField48) X(EditField75) X(EditField76) X(EditField82) X(EditField83) X( \
                    EditField89) X(EditField90) X(EditField96) X(EditField97) X(EditField103)                \
                    X(EditField104) X(EditField110) X(EditField111) X(EditField117) X(EditField118) X(       \
                        Player1) X(Player2) X(Player3) X(Player4) X(Player5) X(EditField50) X(EditField51)   \
                        X(EditField52) X(EditField53) X(EditField57) X(EditField58) X(EditField59) X(        \
                            EditField60) X(EditField64) X(EditField65) X(EditField66) X(EditField67)         \
                            X(EditField120) X(EditField121) X(EditField122) X(EditField123) X(               \
                                EditField1) X(EditField127) X(EditField128) X(EditField129) X(EditField8)    \
                                X(EditField9) X(EditField10) X(EditField11)                                  \
                                    X(EditField15) X(EditField16) X(EditField17) X(EditField18)              \
                                        X(EditField22) X(EditField23) X(EditField24) X(EditField25) X(       \
                                            EditField29) X(EditField30) X(EditField31) X(EditField32)        \
                                            X(EditField36) X(EditField37) X(EditField38) X(EditField39) X(   \
                                                EditField43) X(EditField44) X(EditField45) X(EditField46)    \
                                                X(EditField71) X(EditField72) X(EditField73) X(EditField74)  \
                                                    X(EditField78) X(EditField79) X(EditField80)             \
                                                        X(EditField81) X(EditField85) X(EditField86)         \
                                                            X(EditField87) X(EditField88) X(EditField92)     \
                                                                X(EditField93) X(EditField94) X(EditField95) \
                                                                    X(EditField99) X(EditField100)           \
                                                                        X(EditField101) X(EditField102) X(   \
                                                                            EditField106) X(EditField107)    \
                                                                            X(EditField108) X(EditField109)  \
                                                                                X(EditField113)              \
                                                                                    X(EditField114)          \
                                                                                        X(EditField115) X(   \
                                                                                            EditField116)    \
                                                                                            X(Player6) X(    \
                                                                                                EditField70)

#define GAME_MOUSEENTER(X)                                                                                   \
    X(EditField70)                                                                                           \
    X(PushButton1) X(PushButton2) X(Dice3) X(Dice2) X(Dice4) X(Dice5) X(Dicing) X(Dice1) X(Canvas15)         \
        X(Canvas14) X(Canvas13) X(Canvas12) X(Canvas11) X(Canvas10) X(Canvas9) X(Canvas8) X(Canvas7)         \
            X(Canvas6) X(Canvas5) X(Canvas4) X(Canvas3) X(Canvas2) X(Canvas1) X(Canvas16) X(TickField)       \
                X(PushButton3) X(Help1) X(PushButton4) X(Help2) X(Help3) X(Help4) X(Help5) X(Help6) X(Help7) \
                    X(Help8) X(Help9) X(Help10) X(Help11) X(Help12) X(Help13) X(Help14) X(Help15)

#define GAME_MOUSEDOWN(X)                                                                                    \
    X(PushButton2)                                                                                           \
    X(Dice3) X(Dice2) X(Dice4) X(Dice5) X(Dice1) X(Canvas14) X(Canvas13) X(Canvas12) X(Canvas11) X(Canvas10) \
        X(Canvas9) X(Canvas8) X(Canvas6) X(Canvas5) X(Canvas4) X(Canvas3) X(Canvas2) X(Canvas1)              \
            X(PushButton3) X(PushButton4)

// The thirty timers, in creation order.
#define GAME_TIMERS(X)                                                                                       \
    X(Decision)                                                                                              \
    X(TimerDiceIT) X(Timer1s) X(Timer2s) X(Timer3s) X(Timer4s) X(Timer5s) X(Timer6s) X(Timer3Kind)           \
        X(TimerFull) X(TimerSStreet) X(TimerStreet) X(TimerChance) X(Timer4Kind) X(TimerTavri) X(TimerDice1) \
            X(TimerDice2) X(TimerDice3) X(TimerDice4) X(TimerDice5) X(TimerThrow) X(TimerRun)                \
                X(TimerComDice) X(Timer2Kind) X(Timer22Kind) X(TimerX1) X(TimerX2) X(TimerX3) X(TimerX4)     \
                    X(TimerX5)

#define GAME_BUTTON_ACTIONS(X)                                                                               \
    X(PushButton1)                                                                                           \
    X(Dicing) X(Help1) X(Help2) X(Help3) X(Help4) X(Help5) X(Help6) X(Help7) X(Help8) X(Help9) X(Help10)     \
        X(Help11) X(Help12) X(Help13) X(Help14) X(Help15)

// The 44 game methods, in table order.
#define GAME_METHODS(X)                                                                                      \
    X(EntryOne)                                                                                              \
    X(EntryTwo) X(EntryThree) X(EntryFour) X(EntryFive) X(EntrySix) X(FourEach) X(ThreeEach) X(Chance)       \
        X(Tavri) X(FullHouse) X(Totals) X(SmallStreet) X(Street) X(EnterHighScore1) X(EndofGame)             \
            X(ResetValues) X(EnterHighScore2) X(EnterHighScore3) X(EnterHighScore4) X(EnterHighScore5)       \
                X(EnterHighScore6) X(ResetValuesAll) X(DiceIT) X(CheckKind) X(ComputerPlayer) X(Dice1Click)  \
                    X(Dice2Click) X(Dice3Click) X(Dice4Click) X(Dice5Click) X(Brain) X(ComTavri) X(Com4Kind) \
                        X(ComSmallStreet1) X(ComSmallStreet2) X(ComSmallStreet3) X(Com2Times2) X(ComNothing) \
                            X(Com2Kind) X(Com3Kind) X(ComFullHouse) X(ComStreet) X(NeutralDice)

namespace win {

class Game : public plat::Window {
public:
    explicit Game(plat::WindowKey);

#define X(c) void c##_GotFocus();
    GAME_GOTFOCUS(X)
#undef X
#define X(c) void c##_MouseEnter();
    GAME_MOUSEENTER(X)
#undef X
#define X(c) bool c##_MouseDown(int x, int y);
    GAME_MOUSEDOWN(X)
#undef X
#define X(c) void c##_Action();
    GAME_TIMERS(X)
    GAME_BUTTON_ACTIONS(X)
#undef X
#define X(m) void m();
    GAME_METHODS(X)
#undef X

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
