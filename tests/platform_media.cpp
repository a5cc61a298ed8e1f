/*
 * Checks that the built-in resource file has pictures 168 to 181 and sounds 168 to 180, each
 * picture at its set size, and that an ImageWell gives back the very picture object it was given.
 * The well test builds a test::Harness, then gets the well through the window's name and the
 * control's name.
 */
#include "platform/Media.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace plat;

TEST(PlatformResources, BuiltInFileHoldsEveryPictureAndSound)
{
    auto file = builtInResourceFile();
    // Pictures run one number past the sounds: picture 181 exists, but sound 181 does not.
    for (int n = 168; n <= 181; ++n) {
        PicturePtr p = file->picture(n);
        ASSERT_TRUE(p) << "picture " << n;
        EXPECT_FALSE(p->image().isNull());
    }
    for (int n = 168; n <= 180; ++n) {
        SoundPtr s = file->sound(n);
        ASSERT_TRUE(s) << "sound " << n;
        EXPECT_EQ(s->number(), n);
    }
    EXPECT_FALSE(file->picture(167));
    EXPECT_FALSE(file->picture(182));
    EXPECT_FALSE(file->sound(181)); // the two kinds are separate ranges
}

TEST(PlatformResources, PicturesAreSizedForWhatShowsThem)
{
    auto file = builtInResourceFile();
    for (int n = 168; n <= 179; ++n) {
        EXPECT_EQ(file->picture(n)->width(), 80) << n;
        EXPECT_EQ(file->picture(n)->height(), 75) << n;
    }
    EXPECT_EQ(file->picture(180)->width(), 65);
    EXPECT_EQ(file->picture(180)->height(), 70);
    EXPECT_EQ(file->picture(181)->width(), 1024);
    EXPECT_EQ(file->picture(181)->height(), 768);
}

namespace {
class WellWindow : public Window {
public:
    // The name given to Window must match the one singleWindow asks for below, and "Dice1" the one
    // get<ImageWell> asks for.
    explicit WellWindow(WindowKey) : Window("Test.WellWindow") {}

protected:
    void CreateControls() override { add<ImageWell>("Dice1"); }
};
} // namespace

TEST(PlatformImageWell, GivesBackTheIdenticalPicture)
{
    test::Harness h;
    auto file = builtInResourceFile();
    PicturePtr face = file->picture(168);
    PicturePtr sameLooks = file->picture(168); // equal pixels, another object
    auto& well = singleWindow<WellWindow>("Test.WellWindow").get<ImageWell>("Dice1");
    EXPECT_FALSE(well.picture());
    well.setPicture(face);
    // PicturePtr compares as a pointer, so this and the next check hold only if the well keeps the
    // object itself, not a copy of its pixels.
    EXPECT_EQ(well.picture(), face);
    EXPECT_NE(well.picture(), sameLooks);
    well.setPicture(nullptr);
    EXPECT_FALSE(well.picture());
}
