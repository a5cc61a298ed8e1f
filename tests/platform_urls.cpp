// The real web-address opener: the desktop's opener (xdg-open) is run apart
// from the game, and its failure, however late, reaches the caller once.
#include "platform/Services.h"
#include "platform/TestServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// An opener on PATH that records the address it was given and ends with
// the exit status the case asks for.
class FakeOpener : public ::testing::TestWithParam<int> {
protected:
    QTemporaryDir dir;
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile script(dir.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(dir.filePath("given"))
                         .arg(GetParam())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("PATH", (dir.path().toStdString() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    std::string given()
    {
        QFile f(dir.filePath("given"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "";
    }
};

TEST_P(FakeOpener, AFailureIsReportedOnceAndSuccessNever)
{
    const int status = GetParam();
    int failures = 0;
    plat::realServices().urls->open("https://example.org/a?b=c&d", [&] { ++failures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !given().empty(); }, 5000));
    EXPECT_EQ(given(), "https://example.org/a?b=c&d");
    if (status != 0) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, 5000));
    }
    QTest::qWait(200); // the opener has ended; nothing more arrives
    EXPECT_EQ(failures, status == 0 ? 0 : 1);
}

// 0 opened; 3 no tool found to open it; 4 the opening failed.
INSTANTIATE_TEST_SUITE_P(ExitStatus, FakeOpener, ::testing::Values(0, 3, 4));

TEST(WebAddress, OneThatCannotBeOpenedIsShownInAMessage)
{
    plat::test::Harness h;
    h.urls->noBrowser = true;
    plat::openWebAddress("https://example.org/donate");
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find("https://example.org/donate"), std::string::npos);
    EXPECT_EQ(h.messages->shown[0].style, 0);

    h.urls->noBrowser = false;
    plat::openWebAddress("https://example.org/");
    EXPECT_EQ(h.messages->shown.size(), 1u);
    EXPECT_EQ(h.urls->opened.size(), 2u);
}

} // namespace
