// The 27 shared pictures and sounds: numbers, identity, retry of a missing
// resource, and the release at exit.
#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using testing::ElementsAre;

namespace {

// A resource file whose pictures carry their resource number as their width.
class NumberedResources : public plat::ResourceFile {
public:
    // Every request is logged in order, so a test can count reads and prove that the cache served
    // a repeat request.
    std::vector<std::pair<char, int>> reads; // 'p' or 's', number
    // Numbers listed here give nullptr, standing for a resource the file lacks.
    std::set<int> missingPictures, missingSounds;
    plat::PicturePtr picture(int number) override
    {
        reads.emplace_back('p', number);
        // The picture's width is its resource number, which lets a test see which number was read.
        return missingPictures.count(number) ? nullptr : plat::makePicture(number, 1);
    }
    plat::SoundPtr sound(int number) override
    {
        reads.emplace_back('s', number);
        // Present sounds come from FakeResources, whose sounds report the number they were asked
        // for.
        return missingSounds.count(number) ? nullptr : plat::test::FakeResources().sound(number);
    }
};

// h is built first. The constructor then replaces its resource file with the numbered one, after
// emptying the caches so that every asset must be read from it.
class Media : public testing::Test {
protected:
    plat::test::Harness h;
    std::shared_ptr<NumberedResources> resources = std::make_shared<NumberedResources>();
    Media()
    {
        media::releaseAll();
        plat::services().resources = resources;
    }
    ~Media() override { media::releaseAll(); }
};

struct PictureCase {
    const char* name;
    plat::PicturePtr (*get)();
    int number;
};
struct SoundCase {
    const char* name;
    plat::SoundPtr (*get)();
    int number;
};

// Dice faces up 1 to 6 are numbers 168 to 173, faces down are 174 to 179, and then come the logo
// (180) and Tavribg (181).
const PictureCase kPictures[] = {
    {"diceup1", diceup1, 168},     {"diceup2", diceup2, 169},     {"diceup3", diceup3, 170},
    {"diceup4", diceup4, 171},     {"diceup5", diceup5, 172},     {"diceup6", diceup6, 173},
    {"dicedown1", dicedown1, 174}, {"dicedown2", dicedown2, 175}, {"dicedown3", dicedown3, 176},
    {"dicedown4", dicedown4, 177}, {"dicedown5", dicedown5, 178}, {"dicedown6", dicedown6, 179},
    {"logo", logo, 180},           {"Tavribg", Tavribg, 181},
};
// Sounds reuse the numbers 168 to 180, so a cache keyed by number alone would mix them up with
// pictures.
const SoundCase kSounds[] = {
    {"Achiever", Achiever, 168},   {"Choice1", Choice1, 169},     {"Choice2", Choice2, 170},
    {"Choice3", Choice3, 171},     {"Delete", Delete, 172},       {"Dice", Dice, 173},
    {"ExitSound", ExitSound, 174}, {"Hello", Hello, 175},         {"Looser", Looser, 176},
    {"NewGame", NewGame, 177},     {"QuitSound", QuitSound, 178}, {"Start", Start, 179},
    {"Topten", Topten, 180},
};

TEST_F(Media, EachPictureIsReadOnceByItsNumberAndStaysTheSameObject)
{
    for (const auto& c : kPictures) {
        // Clearing the log on each pass lets exactly one read stand for the two calls; the second
        // call is answered from the cache.
        resources->reads.clear();
        const auto first = c.get();
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(first->width(), c.number) << c.name;
        EXPECT_EQ(c.get(), first) << c.name;
        EXPECT_THAT(resources->reads, ElementsAre(std::pair{'p', c.number})) << c.name;
    }
}

TEST_F(Media, EachSoundIsReadOnceByItsNumberAndStaysTheSameObject)
{
    for (const auto& c : kSounds) {
        resources->reads.clear();
        const auto first = c.get();
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(first->number(), c.number) << c.name;
        EXPECT_EQ(c.get(), first) << c.name;
        EXPECT_THAT(resources->reads, ElementsAre(std::pair{'s', c.number})) << c.name;
    }
}

TEST_F(Media, PicturesAndSoundsOfOneNumberAreDifferentResources)
{
    // After picture 168 is cached, asking for sound 168 must still read it, because the two kinds
    // are cached apart.
    diceup1();
    resources->reads.clear();
    Achiever();
    EXPECT_THAT(resources->reads, ElementsAre(std::pair{'s', 168}));
}

TEST_F(Media, AFaceReadBackFromAnImageWellIsTheSameObject)
{
    plat::Window window("Test.Media");
    auto& well = window.add<plat::ImageWell>("Dice1");
    well.setPicture(diceup3());
    EXPECT_EQ(well.picture(), diceup3());
    // media::diceup and media::dicedown map face 1 to 6 onto the same cached objects. The well
    // holds face 3 up, so it matches no other face.
    for (int face = 1; face <= 6; ++face) {
        if (face != 3) {
            EXPECT_NE(well.picture(), media::diceup(face));
        }
        EXPECT_NE(well.picture(), media::dicedown(face));
    }
    EXPECT_EQ(media::diceup(3), diceup3());
    EXPECT_EQ(media::dicedown(6), dicedown6());
    // Faces outside 1 to 6 give nullptr.
    EXPECT_EQ(media::diceup(0), nullptr);
    EXPECT_EQ(media::dicedown(7), nullptr);
}

TEST_F(Media, AMissingResourceIsNotKeptAndTriedAgain)
{
    resources->missingPictures = {171};
    resources->missingSounds = {173};
    EXPECT_EQ(diceup4(), nullptr);
    EXPECT_EQ(diceup4(), nullptr);
    EXPECT_EQ(Dice(), nullptr);
    // Two diceup4 calls plus one Dice call make three reads: a null result is not cached, so every
    // call reads again.
    EXPECT_EQ(resources->reads.size(), 3u);
    resources->missingPictures.clear();
    const auto found = diceup4();
    ASSERT_TRUE(found);
    EXPECT_EQ(diceup4(), found);
    // The fourth read finds the picture; from then on it is cached, and the count stays at 4.
    EXPECT_EQ(resources->reads.size(), 4u);
}

TEST_F(Media, AMissingLogoGivesNoPictureAndNoError)
{
    resources->missingPictures = {180};
    for (int request = 0; request < 2; ++request) {
        plat::PicturePtr picture;
        EXPECT_NO_THROW(picture = logo());
        EXPECT_EQ(picture, nullptr);
    }
    resources->missingPictures.clear();
    EXPECT_TRUE(logo());
}

TEST_F(Media, TheLogoIsMadeTransparentWhenItIsLoaded)
{
    const auto picture = logo();
    EXPECT_TRUE(picture->transparent());
    EXPECT_FALSE(diceup1()->transparent());
    picture->setTransparent(false);
    // The cached object is shared, so clearing its flag shows through the next logo() call;
    // nothing sets the flag again.
    EXPECT_FALSE(logo()->transparent()) << "only the loading request sets the flag";
}

TEST_F(Media, WithoutAResourceFileAnUnloadedAssetIsAnError)
{
    const auto loaded = diceup2();
    // With no resource file, a picture already cached is still returned, but any picture or sound
    // not yet loaded throws.
    plat::services().resources = nullptr;
    EXPECT_EQ(diceup2(), loaded);
    EXPECT_THROW(diceup5(), plat::NilObjectException);
    EXPECT_THROW(Topten(), plat::NilObjectException);
}

TEST_F(Media, PlayingASoundThatCouldNotBeLoadedPlaysNothing)
{
    resources->missingSounds = {176};
    EXPECT_NO_THROW(media::play(Looser()));
    media::play(Achiever());
    // Sound 176 (Looser) is missing, so play gets nullptr and records nothing; only Achiever's 168
    // is played.
    EXPECT_THAT(h.audio->soundsPlayed(), ElementsAre(168));
}

TEST_F(Media, ReleaseEmptiesEveryCache)
{
    media::releaseAll(); // nothing loaded: no error
    // weak_ptrs hold nothing themselves. Their expiry therefore shows that the caches held the
    // last references and that releaseAll dropped them.
    std::vector<std::weak_ptr<plat::Picture>> pictures;
    std::vector<std::weak_ptr<plat::Sound>> sounds;
    for (const auto& c : kPictures)
        pictures.push_back(c.get());
    for (const auto& c : kSounds)
        sounds.push_back(c.get());
    media::releaseAll();
    for (const auto& p : pictures)
        EXPECT_TRUE(p.expired());
    for (const auto& s : sounds)
        EXPECT_TRUE(s.expired());
    resources->reads.clear();
    Start();
    // After the release, Start (179) is read from the file again.
    EXPECT_THAT(resources->reads, ElementsAre(std::pair{'s', 179})) << "loaded anew";
}

} // namespace
