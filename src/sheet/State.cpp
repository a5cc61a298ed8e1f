// The game window's state fields, each read with the conversion its readers
// use: the framework's decimal reading narrowed to 8 or 16 bits, or the
// plain number where a reader compares numbers.
#include "sheet/State.h"

#include "platform/Controls.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

namespace sheet {

std::string field::result(int n)
{
    return "Result" + std::to_string(n);
}
std::string field::matrix(int k)
{
    return "Matrix" + std::to_string(k);
}
std::string control::playerName(int p)
{
    return "Player" + std::to_string(p);
}

} // namespace sheet

namespace win {

namespace {

constexpr const char* kEndOfGame = "End of Game!";

// Every 8-bit getter below goes through this. The double-returning getters skip the narrowing for
// readers that compare plain numbers.
std::uint8_t readU8(const Game& g, const std::string& name)
{
    return plat::toU8(plat::val(g.text(name)));
}

} // namespace

using namespace sheet;

std::uint8_t Game::currentPlayer() const
{
    return readU8(*this, field::kWhichPlayer);
}
// CheckKind compares this reading against each player number 1..6. A value outside that range
// matches none, and the kind is left as it was.
double Game::currentPlayerNumber() const
{
    return plat::val(text(field::kWhichPlayer));
}
void Game::setCurrentPlayer(int p)
{
    setText(field::kWhichPlayer, plat::str(p));
}

std::uint8_t Game::throwCounter() const
{
    return readU8(*this, field::kWhichTurn);
}
double Game::throwNumber() const
{
    return plat::val(text(field::kWhichTurn));
}
// DiceIT writes the throw count plus one after each throw, the resets write 1 and EndofGame writes
// 5. So 1 means the first throw is next and 4 means all three are done.
void Game::setThrowCounter(std::uint8_t t)
{
    setText(field::kWhichTurn, plat::str(t));
}

std::uint8_t Game::playerCount() const
{
    return readU8(*this, field::kTotalPlayers);
}
void Game::setPlayerCountText(const std::string& count)
{
    setText(field::kTotalPlayers, count);
}

// Anything but exactly "H" or "C" reads as Other. That covers the "Z" that setKind writes as well
// as an empty field.
PlayerKind Game::kind() const
{
    const std::string k = text(field::kKind);
    if (k == "H")
        return PlayerKind::Human;
    if (k == "C")
        return PlayerKind::Computer;
    return PlayerKind::Other;
}
void Game::setKind(PlayerKind k)
{
    setText(field::kKind, k == PlayerKind::Human ? "H" : k == PlayerKind::Computer ? "C" : "Z");
}

// Only exactly "T" counts as enabled, so an empty field reads as disabled.
bool Game::dicingEnabled() const
{
    return text(field::kDicingEnabled) == "T";
}
void Game::setDicingEnabled(bool on)
{
    setText(field::kDicingEnabled, on ? "T" : "F");
}

std::uint8_t Game::face(int n) const
{
    return readU8(*this, field::result(n));
}
scoring::Faces Game::faces() const
{
    scoring::Faces f{};
    // Die n goes to slot n-1, so Result1 fills f[0].
    for (int n = 1; n <= scoring::kDice; ++n)
        f[n - 1] = face(n);
    return f;
}
void Game::setFace(int n, int v)
{
    setText(field::result(n), plat::str(v));
}
void Game::clearFace(int n)
{
    setText(field::result(n), "");
}

std::uint8_t Game::categoryFlag(int k) const
{
    return readU8(*this, field::matrix(k));
}
// Compares the raw text, so only a field holding exactly "0" is open here, and an empty field is
// not.
bool Game::categoryFlagReadsOpen(int k) const
{
    return text(field::matrix(k)) == "0";
}
void Game::setCategoryFlag(int k, std::uint8_t flag)
{
    setText(field::matrix(k), plat::str(flag));
}

std::uint8_t Game::progress() const
{
    return readU8(*this, field::kProgress);
}
void Game::setProgress(std::int8_t percent)
{
    setText(field::kProgress, plat::str(percent));
}

// The status line is the throw button's caption, with no field behind it.
std::string Game::status() const
{
    return throwButton().caption();
}
void Game::setStatus(const std::string& caption)
{
    throwButton().setCaption(caption);
}
void Game::setStatus(const std::string& lead, const std::string& name, const std::string& tail)
{
    throwButton().setCaption(lead, name, tail);
}
// True only while the caption equals the end text, so any later setStatus, such as a reset's
// "First throw ", ends this state.
bool Game::ended() const
{
    return status() == kEndOfGame;
}
void Game::showEnded()
{
    setStatus(kEndOfGame);
}

std::string Game::playerName(int p) const
{
    // A number outside 1..6 gives "" without looking up a control.
    if (p < 1 || p > sheet::kPlayers)
        return "";
    return text(control::playerName(p));
}
void Game::setPlayerName(int p, const std::string& name)
{
    setText(control::playerName(p), name);
}

void Game::takeStart(const std::vector<std::string>& names, const std::string& count)
{
    // Names beyond the sixth are ignored. With fewer than six names, the later columns keep their
    // old text.
    for (int p = 1; p <= sheet::kPlayers && p <= int(names.size()); ++p)
        setPlayerName(p, names[p - 1]);
    // Runs after the loop, so the caption uses the name just written for player 1.
    setStatus("Click here to start ", playerName(1));
    setDicingEnabled(true);
    setPlayerCountText(count);
}

plat::BevelButton& Game::throwButton() const
{
    return get<plat::BevelButton>(control::kThrowButton);
}
plat::TextField& Game::focusSink() const
{
    return get<plat::TextField>(control::kFocusSink);
}
plat::NotePlayer& Game::notes() const
{
    return get<plat::NotePlayer>(control::kNotes);
}

} // namespace win
