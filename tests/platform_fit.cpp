// A read-only field whose design font is too wide for it still shows its
// whole text, at its design size; where even the narrowed font is too wide,
// it and a button show the beginning of the text, cut at the end, and a
// button whose caption names someone between fixed words cuts only the name.
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Narrow : public plat::Window {
public:
    explicit Narrow(plat::WindowKey) : Window("Test.Narrow") {}
};

struct FitCase {
    const char* text;
    int width;
    bool readOnly;
    bool narrowed;
};

class FieldFit : public ::testing::TestWithParam<FitCase> {
protected:
    plat::test::Harness h;
};

TEST_P(FieldFit, ReadOnlyTextIsNarrowedToFitAndKeepsItsSize)
{
    const FitCase c = GetParam();
    auto& w = plat::singleWindow<Narrow>("Test.Narrow");
    auto& f = w.add<plat::TextField>("Field");
    plat::Props p;
    p.left = 0, p.top = 0, p.width = c.width, p.height = 34;
    p.font = "System", p.fontSize = 24, p.bold = true, p.readOnly = c.readOnly;
    f.apply(p);
    f.setText(c.text);

    auto* edit = static_cast<QLineEdit*>(f.widget());
    EXPECT_EQ(edit->font().pixelSize(), 24);
    EXPECT_EQ(edit->font().stretch() < 100 && edit->font().stretch() != 0, c.narrowed);
    if (c.readOnly) {
        EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(edit->text()), c.width);
    }
    EXPECT_EQ(f.text(), c.text);

    // A short text afterwards gets the design font back.
    f.setText("1");
    EXPECT_TRUE(edit->font().stretch() == 100 || edit->font().stretch() == 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, FieldFit,
                         ::testing::Values(FitCase{"SMALL STREET", 194, true, true},
                                           FitCase{"THREE OF A KIND", 194, true, true},
                                           FitCase{"1's", 194, true, false},
                                           FitCase{"SMALL STREET", 194, false, false}));

// ---------------------------------------------------- too long even narrowed

const std::string kEllipsis = "\u2026";

// What a field or button shows is the whole text, or its beginning followed
// by an ellipsis, and never more than fits.
void expectShowsTheBeginning(const std::string& text, const std::string& shown)
{
    if (shown == text)
        return;
    ASSERT_GE(shown.size(), kEllipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis) << shown;
    const std::string head = shown.substr(0, shown.size() - kEllipsis.size());
    EXPECT_EQ(text.substr(0, head.size()), head) << shown;
}

const std::string kTwenty = "Bartholomew Longname";
const std::string kSixty = kTwenty + " " + kTwenty + " " + kTwenty.substr(0, 18);

struct LongCase {
    const char* what;
    std::string text;
    int width;
    int fontSize; // 0: the default size
    bool cut;     // even the narrowest font is too wide
};

// The name row's fields, the high-score table's names and ranks.
const std::vector<LongCase> kLongCases = {
    {"short_name", "Ann", 128, 0, false},
    {"twenty_letters_above_a_column", kTwenty, 128, 0, false},
    {"sixty_letters_above_a_column", kSixty, 128, 0, true},
    {"fourteen_letters_in_the_table", "Maria Gonzalez", 170, 20, false},
    {"sixty_letters_in_the_table", kSixty, 170, 20, true},
    {"rank_ten", "10", 30, 20, false},
    {"empty", "", 30, 20, false},
};

class LongText : public ::testing::TestWithParam<LongCase> {
protected:
    plat::test::Harness h;

    plat::TextField& field(bool readOnly, bool fitText)
    {
        const LongCase& c = GetParam();
        auto& w = plat::singleWindow<Narrow>("Test.Narrow");
        auto& f = w.add<plat::TextField>("Field");
        plat::Props p;
        p.left = 0, p.top = 0, p.width = c.width, p.height = 30;
        p.font = "System", p.fontSize = c.fontSize, p.bold = c.fontSize > 0, p.readOnly = readOnly;
        p.border = true, p.alignment = plat::Align::Center;
        if (fitText)
            p.fitText = true;
        f.apply(p);
        f.setText(c.text);
        return f;
    }
};

TEST_P(LongText, AReadOnlyFieldShowsTheBeginningAndKeepsTheWholeText)
{
    const LongCase& c = GetParam();
    plat::TextField& f = field(true, false);
    EXPECT_EQ(f.text(), c.text);
    const std::string shown = f.shownText();
    expectShowsTheBeginning(c.text, shown);
    EXPECT_EQ(shown != c.text, c.cut) << shown;
    auto* edit = static_cast<QLineEdit*>(f.widget());
    if (c.fontSize > 0) {
        EXPECT_EQ(edit->font().pixelSize(), c.fontSize);
    }
    if (c.cut) { // the font was narrowed as far as it goes first
        EXPECT_LE(edit->font().stretch(), 64);
    }
}

TEST_P(LongText, AnEditableFieldIsFittedOnlyWhileNobodyTypesIntoIt)
{
    const LongCase& c = GetParam();
    plat::TextField& f = field(false, true);
    auto* edit = static_cast<QLineEdit*>(f.widget());
    edit->window()->show();
    edit->activateWindow();
    EXPECT_EQ(f.shownText() != c.text, c.cut);
    f.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 1000));
    EXPECT_EQ(f.shownText(), c.text) << "a text being typed into shows as it is";
    EXPECT_TRUE(edit->font().stretch() == 100 || edit->font().stretch() == 0);
    edit->clearFocus();
    EXPECT_EQ(f.shownText() != c.text, c.cut);
    EXPECT_EQ(f.text(), c.text);
}

// The throw button's caption with a player's name.
TEST_P(LongText, AButtonShowsTheBeginningOfItsCaption)
{
    const LongCase& c = GetParam();
    auto& w = plat::singleWindow<Narrow>("Test.Narrow");
    auto& b = w.add<plat::BevelButton>("Dicing");
    plat::Props p;
    p.left = 28, p.top = 681, p.width = 193, p.height = 53;
    p.font = "System", p.fontSize = 12, p.bold = true;
    b.apply(p);
    const std::string caption = "Take your selection " + c.text;
    b.setCaption(caption);
    EXPECT_EQ(b.caption(), caption);
    expectShowsTheBeginning(caption, b.shownCaption());
    EXPECT_EQ(b.shownCaption().rfind("Take your selection", 0), 0u) << b.shownCaption();
    if (c.text == kSixty) {
        EXPECT_NE(b.shownCaption(), caption);
    }
    EXPECT_EQ(static_cast<QPushButton*>(b.widget())->font().pixelSize(), 12);
    const std::string shown = b.shownCaption();
    b.setCaption("Last throw ");
    EXPECT_EQ(b.shownCaption(), "Last throw ");

    // The caption back again fits as before; in a narrower button, anew.
    b.setCaption(caption);
    EXPECT_EQ(b.shownCaption(), shown);
    plat::Props narrower;
    narrower.width = 120;
    b.apply(narrower);
    b.setCaption(caption);
    expectShowsTheBeginning(caption, b.shownCaption());
    if (c.text == kSixty) {
        EXPECT_LT(b.shownCaption().size(), shown.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LongText, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return std::string(info.param.what); });

// ------------------------------------------- a name between fixed words

struct NamedCase {
    const char* what;
    std::string lead, name, tail;
    int width;
    enum { Whole, NameCut, BeginningCut } shows;
};

const std::vector<NamedCase> kNamedCases = {
    {"short_name_selecting", "", "Ann", " is selecting...", 193, NamedCase::Whole},
    {"long_name_selecting", "", kSixty, " is selecting...", 193, NamedCase::NameCut},
    {"long_name_second_throw", "Second throw ", kSixty, "", 193, NamedCase::NameCut},
    {"long_name_take_your_selection", "Take your selection ", kSixty, "", 193, NamedCase::NameCut},
    // No room even for the fixed words: the beginning, as any caption.
    {"fixed_words_too_wide", "", kSixty, " is selecting...", 60, NamedCase::BeginningCut},
};

class NamedCaption : public ::testing::TestWithParam<NamedCase> {
protected:
    plat::test::Harness h;
};

TEST_P(NamedCaption, OnlyTheNameIsCutAndTheCaptionStaysWhole)
{
    const NamedCase& c = GetParam();
    auto& w = plat::singleWindow<Narrow>("Test.Narrow");
    auto& b = w.add<plat::BevelButton>("Dicing");
    plat::Props p;
    p.left = 28, p.top = 681, p.width = c.width, p.height = 53;
    p.font = "System", p.fontSize = 12, p.bold = true;
    b.apply(p);
    b.setCaption(c.lead, c.name, c.tail);

    const std::string caption = c.lead + c.name + c.tail;
    EXPECT_EQ(b.caption(), caption);
    const std::string shown = b.shownCaption();
    auto* button = static_cast<QPushButton*>(b.widget());
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(QString::fromStdString(shown)), c.width) << shown;
    switch (c.shows) {
    case NamedCase::Whole:
        EXPECT_EQ(shown, caption);
        break;
    case NamedCase::NameCut: {
        const std::string cutName = c.lead + c.name.substr(0, 11); // "Bartholomew" at least
        EXPECT_EQ(shown.substr(0, cutName.size()), cutName) << shown;
        const std::string end = kEllipsis + c.tail;
        ASSERT_GT(shown.size(), end.size());
        EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
        break;
    }
    case NamedCase::BeginningCut:
        expectShowsTheBeginning(caption, shown);
        EXPECT_NE(shown, caption);
        break;
    }

    // A plain caption afterwards is cut at its end again.
    b.setCaption(caption);
    expectShowsTheBeginning(caption, b.shownCaption());
}

INSTANTIATE_TEST_SUITE_P(Captions, NamedCaption, ::testing::ValuesIn(kNamedCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
