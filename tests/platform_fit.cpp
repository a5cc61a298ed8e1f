// A read-only field whose design font is too wide for it still shows its
// whole text, at its design size.
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <gtest/gtest.h>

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

} // namespace
