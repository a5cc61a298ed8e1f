// The shared pictures and sounds: one table, one loader.
#include "app/Media.h"

#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "scoring/Dice.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

// Name and resource number, in the order they are released at exit.
#define MEDIA_PICTURES(X)                                                                                    \
    X(diceup1, 168)                                                                                          \
    X(diceup2, 169)                                                                                          \
    X(diceup3, 170)                                                                                          \
    X(diceup4, 171)                                                                                          \
    X(diceup5, 172)                                                                                          \
    X(diceup6, 173)                                                                                          \
    X(dicedown1, 174)                                                                                        \
    X(dicedown2, 175)                                                                                        \
    X(dicedown3, 176)                                                                                        \
    X(dicedown4, 177)                                                                                        \
    X(dicedown5, 178)                                                                                        \
    X(dicedown6, 179)                                                                                        \
    X(logo, 180)                                                                                             \
    X(Tavribg, 181)

// The sound numbers repeat the picture numbers 168..180. A sound is read only through
// ResourceFile::sound and a picture only through ResourceFile::picture, so each number is always
// used with one reader per list.
#define MEDIA_SOUNDS(X)                                                                                      \
    X(Achiever, 168)                                                                                         \
    X(Choice1, 169)                                                                                          \
    X(Choice2, 170)                                                                                          \
    X(Choice3, 171)                                                                                          \
    X(Delete, 172)                                                                                           \
    X(Dice, 173)                                                                                             \
    X(ExitSound, 174)                                                                                        \
    X(Hello, 175)                                                                                            \
    X(Looser, 176)                                                                                           \
    X(NewGame, 177)                                                                                          \
    X(QuitSound, 178)                                                                                        \
    X(Start, 179)                                                                                            \
    X(Topten, 180)

namespace {

// One index per X entry, pictures first: diceup1..6 are 0..5, dicedown1..6 are 6..11, logo is 12,
// Tavribg is 13, and the sounds run from Achiever at 14 to Topten at 26. kAssetCount is therefore
// 14 + 13 = 27.
enum Asset : std::size_t {
#define X(name, number) k_##name,
    MEDIA_PICTURES(X) MEDIA_SOUNDS(X)
#undef X
        kAssetCount
};
// Pins the count that Media.h promises. Adding or removing an entry in either list fails to
// compile until this number is changed too.
static_assert(kAssetCount == 27);

// What the loader needs for one asset: its resource number, and whether the picture is made
// transparent right after it is read.
struct Entry {
    int number;
    bool transparent; // the logo is drawn over the window's background
};

// Expanded in the same order as Asset, so kTable[k_name] is that name's entry. For example,
// kTable[k_logo] is {180, true}. The transparency flag is worked out at compile time from the
// stringized name, so only logo gets true; the sounds never do.
constexpr std::array<Entry, kAssetCount> kTable = {{
#define X(name, number) {number, std::string_view(#name) == "logo"},
    MEDIA_PICTURES(X) MEDIA_SOUNDS(X)
#undef X
}};

// One cache per asset. A picture asset only ever fills picture and a sound asset only ever fills
// sound; the other pointer stays null.
struct Slot {
    plat::PicturePtr picture;
    plat::SoundPtr sound;
};

// A function-local static, built at the first call, so no getter depends on the order in which
// translation units are initialized.
std::array<Slot, kAssetCount>& slots()
{
    static std::array<Slot, kAssetCount> s;
    return s;
}

// The asset in its slot; otherwise read now, and kept only when found, so
// that a missing resource is tried again at the next request.
template <class T>
std::shared_ptr<T> load(Asset a, std::shared_ptr<T> Slot::*slot,
                        std::shared_ptr<T> (plat::ResourceFile::*read)(int))
{
    // A reference into the slot: assigning to held fills the cache itself.
    std::shared_ptr<T>& held = slots()[a].*slot;
    if (held)
        return held;
    // Reached only when the slot is empty, so an asset already cached never touches the resource
    // services.
    plat::ResourceFile& file = plat::need(plat::services().resources.get(), "no resource file");
    // A read that gives nullptr leaves the slot empty, and that is what makes the next request
    // read again.
    held = (file.*read)(kTable[a].number);
    // The discarded branch is not instantiated for sounds, so the template also compiles for
    // SoundPtr. Transparency is set once, by the call that fills the slot.
    if constexpr (std::is_same_v<T, plat::Picture>)
        if (held && kTable[a].transparent)
            held->setTransparent(true);
    return held;
}

} // namespace

// One global getter per picture, named as in the list. For example, diceup1() loads k_diceup1,
// resource 168, into Slot::picture.
#define X(name, number)                                                                                      \
    plat::PicturePtr name()                                                                                  \
    {                                                                                                        \
        return load(k_##name, &Slot::picture, &plat::ResourceFile::picture);                                 \
    }
MEDIA_PICTURES(X)
#undef X

#define X(name, number)                                                                                      \
    plat::SoundPtr name()                                                                                    \
    {                                                                                                        \
        return load(k_##name, &Slot::sound, &plat::ResourceFile::sound);                                     \
    }
MEDIA_SOUNDS(X)
#undef X

namespace media {

namespace {
using Getter = plat::PicturePtr (*)();
using FaceGetters = std::array<Getter, scoring::kFaces>;
// Index n-1 holds the getter of face n. For example, face 3 of a free die calls diceup3, which
// reads resource 170.
constexpr FaceGetters kFree = {diceup1, diceup2, diceup3, diceup4, diceup5, diceup6};
constexpr FaceGetters kHeld = {dicedown1, dicedown2, dicedown3, dicedown4, dicedown5, dicedown6};

// isFace guards the index, so n = 0 or n = 7 returns nullptr without loading anything. n = 6 calls
// faces[5].
plat::PicturePtr face(const FaceGetters& faces, int n)
{
    return scoring::isFace(n) ? faces[std::size_t(n - 1)]() : nullptr;
}
} // namespace

plat::PicturePtr diceup(int n)
{
    return face(kFree, n);
}
plat::PicturePtr dicedown(int n)
{
    return face(kHeld, n);
}

void play(const plat::SoundPtr& sound)
{
    if (sound)
        sound->play();
}

// Each slot is emptied picture then sound, in Asset order. An object another shared_ptr still
// holds stays alive, and any later request loads the asset anew.
void releaseAll()
{
    for (Slot& s : slots()) {
        s.picture = nullptr;
        s.sound = nullptr;
    }
}

} // namespace media
