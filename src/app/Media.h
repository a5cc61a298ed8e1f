#pragma once
// The 27 shared pictures and sounds. Each getter loads its resource at the
// first request and returns the identical object on every later request; a
// missing resource gives nullptr and is tried again at the next request.
#include "platform/Media.h"

plat::PicturePtr diceup1();
plat::PicturePtr diceup2();
plat::PicturePtr diceup3();
plat::PicturePtr diceup4();
plat::PicturePtr diceup5();
plat::PicturePtr diceup6();
plat::PicturePtr dicedown1();
plat::PicturePtr dicedown2();
plat::PicturePtr dicedown3();
plat::PicturePtr dicedown4();
plat::PicturePtr dicedown5();
plat::PicturePtr dicedown6();
plat::PicturePtr logo();
plat::PicturePtr Tavribg();

plat::SoundPtr Achiever();
plat::SoundPtr Choice1();
plat::SoundPtr Choice2();
plat::SoundPtr Choice3();
plat::SoundPtr Delete();
plat::SoundPtr Dice();
plat::SoundPtr ExitSound();
plat::SoundPtr Hello();
plat::SoundPtr Looser();
plat::SoundPtr NewGame();
plat::SoundPtr QuitSound();
plat::SoundPtr Start();
plat::SoundPtr Topten();

namespace media {
// Face 1..6 of a free or held die (nullptr outside 1..6).
plat::PicturePtr diceup(int face);
plat::PicturePtr dicedown(int face);
// Plays a sound when it could be loaded; a missing sound plays nothing.
void play(const plat::SoundPtr& sound);
// Empties all 27 caches, pictures first, in table order (exit step).
void releaseAll();
} // namespace media
