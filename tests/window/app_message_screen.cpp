// A real message box on a real display: titled with the program's name,
// and an address in it can be selected for copying.
#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

TEST(MessageOnScreen, AnAddressNoBrowserCanOpenIsShownForCopying)
{
    plat::test::Harness h;
    // With no browser to open it, the address is expected to appear in a message box instead.
    h.urls->noBrowser = true;
    // Real message service, so a real QMessageBox comes up on the display.
    plat::services().messages = plat::realServices().messages;
    plat::setApplicationName("Tavri");

    QString title, text;
    bool selectable = false;
    int tries = 0;
    // openWebAddress waits in the modal box, so this timer looks for it every 100 ms, records its
    // title, text and selectability, then accepts it so the call returns; after 50 looks (about 5
    // s) it stops and the checks fail.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && ++tries < 50)
            return;
        poll.stop();
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        selectable = box->textInteractionFlags() & Qt::TextSelectableByMouse;
        plat::test::saveScreenScreenshot("message_no_browser.png");
        box->accept();
    });
    poll.start(100);
    plat::openWebAddress(std::string(setup::kDonationPage));

    // The box has no title of its own, so it carries the application name set above.
    EXPECT_EQ(title, "Tavri");
    EXPECT_TRUE(text.contains(QString::fromUtf8(setup::kDonationPage.data(), setup::kDonationPage.size())))
        << text.toStdString();
    EXPECT_TRUE(selectable);
}

} // namespace
