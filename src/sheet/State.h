#pragma once
// The names of the game window's state fields and of the controls known by
// what they do. Only the game window's typed accessors (sheet/State.cpp) and
// its control table use them; everything else reads and writes the state
// through those accessors.
#include <string>

namespace sheet {

// Hidden text fields: the controls are the only store of the game's state.
namespace field {
inline constexpr char kWhichPlayer[] = "whichPlayerField";
inline constexpr char kWhichTurn[] = "whichTurnField";
inline constexpr char kTotalPlayers[] = "totalPlayersField";
inline constexpr char kKind[] = "Kind";
inline constexpr char kDicingEnabled[] = "DicingEnabled";
inline constexpr char kProgress[] = "Progress";
std::string result(int n); // "Result<n>", the face of die n (1..5)
std::string matrix(int k); // "Matrix<k>", whether category k (1..13) is filled
} // namespace field

// Controls named by their number whose meaning the name does not tell.
namespace control {
inline constexpr char kThrowButton[] = "Dicing"; // its caption is the status line
inline constexpr char kExit[] = "PushButton1";
inline constexpr char kFocusSink[] = "TickField";
inline constexpr char kNotes[] = "NotePlayer1";
std::string playerName(int p); // "Player<p>", the name above column p (1..6)
} // namespace control

// The current player's kind as the field holds it.
enum class PlayerKind {
    Human,
    Computer,
    Other, // written at the end of a game; also a fresh window's empty field
};

} // namespace sheet
