// Names in Chinese, Japanese and Korean on a real display: drawn with real
// glyphs (from whichever installed font has them) in the name fields, above
// the columns, on the status line and in the high-score table, never as the
// empty boxes a font draws for what it lacks.
#include "input_real.h"

#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "sheet/State.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QTextLayout>

#include <array>
#include <string>

namespace {

const std::array<std::string, 3> kNames = {"王小明", "さくら", "김민수"};

// How many characters of the text the widget's font (with the fonts it
// falls back on) has no glyph for: 0 when all of it is drawn.
int missingGlyphs(const QWidget* w, const std::string& text)
{
    QTextLayout layout(QString::fromStdString(text), w->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    int drawn = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            missing += glyph == 0; // the font's "no such character" box
            ++drawn;
        }
    }
    return drawn == 0 ? int(text.size()) : missing;
}

class CjkNamesOnScreen : public realinput::OnScreen {};

TEST_F(CjkNamesOnScreen, AreDrawnWithRealGlyphsWhereverTheyShow)
{
    std::string table;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        table += std::to_string(300 - 10 * int(i)) + " " + kNames[i] + "\r";
    h.files->files[highscores::filePath()] = table;

    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton3")));
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        auto& field = w.get<plat::TextField>("Name" + std::to_string(i + 1));
        field.setText(kNames[i]);
        EXPECT_EQ(missingGlyphs(field.widget(), kNames[i]), 0) << "name field " << kNames[i];
    }
    realinput::settle();
    EXPECT_FALSE(plat::test::saveScreenshot(w, "cjk_names_welcome.png").empty());
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
    ASSERT_TRUE(gameShown());

    win::Game& g = ::Game();
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        auto& heading = g.get<plat::TextField>(sheet::control::playerName(int(i) + 1));
        EXPECT_EQ(heading.shownText(), kNames[i]);
        EXPECT_EQ(missingGlyphs(heading.widget(), kNames[i]), 0) << "above the column " << kNames[i];
    }
    auto& dicing = g.throwButton();
    EXPECT_EQ(dicing.shownCaption(), "First throw " + kNames[0]);
    EXPECT_EQ(missingGlyphs(dicing.widget(), dicing.shownCaption()), 0) << "on the status line";

    ASSERT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))); // High
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") != nullptr; }));
    win::Highscore& high = ::Highscore();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(high.widget()));
    realinput::settle();
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        auto& name = high.get<plat::TextField>(highscores::nameField(int(i) + 1));
        EXPECT_EQ(name.shownText(), kNames[i]);
        EXPECT_EQ(missingGlyphs(name.widget(), kNames[i]), 0) << "in the table " << kNames[i];
    }
    EXPECT_FALSE(plat::test::saveScreenScreenshot("cjk_names_game.png").empty());
}

} // namespace
