#include "platform/Services.h"
#include "platform/Audio.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Internal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>

namespace plat {

using detail::fromQt;
using detail::toQt;

namespace {

// One-shot callbacks on Qt's event loop. Qt fires timers that fall due
// together in the order they were started.
class QtClock : public Clock {
public:
    ~QtClock() override
    {
        for (auto& [id, timer] : timers_)
            delete timer;
    }
    Id schedule(int ms, std::function<void()> fire) override
    {
        const Id id = next_++;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fire = std::move(fire)] {
            auto it = timers_.find(id);
            if (it == timers_.end())
                return;
            it->second->deleteLater();
            timers_.erase(it);
            fire();
        });
        timers_[id] = timer;
        timer->start(std::max(ms, 0));
        return id;
    }
    void cancel(Id id) override
    {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }

private:
    std::map<Id, QTimer*> timers_;
    Id next_ = 1;
};

// Style code: buttons in the low bits, the icon in 16..64, 256/512 pick the
// second/third button as default. Answers: 1 OK, 2 Cancel, 3 Abort,
// 4 Retry, 5 Ignore, 6 Yes, 7 No.
class QtMessages : public MessageBoxes {
public:
    int show(const std::string& text, int style, const std::string& title) override
    {
        struct Choice {
            QMessageBox::StandardButton button;
            int answer;
        };
        static const std::vector<std::vector<Choice>> layouts = {
            {{QMessageBox::Ok, 1}},
            {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}},
            {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}},
            {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}},
            {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}},
            {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}},
        };
        const auto& layout = layouts[std::size_t(style & 7) < layouts.size() ? std::size_t(style & 7) : 0];

        const QPointer<QWidget> over = detail::keyboardWindow();
        QMessageBox box(over);
        // Like the small windows: a title and a close box (as the escape
        // button), no resizing, no minimising.
        box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
        box.setTextFormat(Qt::PlainText);
        // Texts end their lines with CR (or CR LF); a plain-text label breaks
        // only at LF.
        QString shown = toQt(text);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        box.setText(shown);
        // An address in a message can be copied from it.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.setWindowTitle(title.empty() ? QGuiApplication::applicationDisplayName() : toQt(title));
        switch (style & 0x70) {
        case 16:
            box.setIcon(QMessageBox::Critical);
            break;
        case 32:
            box.setIcon(QMessageBox::Question);
            break;
        case 48:
            box.setIcon(QMessageBox::Warning);
            break;
        case 64:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        std::map<QAbstractButton*, int> answers;
        std::vector<QPushButton*> buttons;
        for (const auto& c : layout) {
            QPushButton* b = box.addButton(c.button);
            answers[b] = c.answer;
            buttons.push_back(b);
        }
        // OK and Cancel with the caution icon guards something destructive:
        // Cancel is the default there.
        std::size_t defaultIndex = (style & 0x300) >> 8;
        if ((style & 0x7F) == 49)
            defaultIndex = 1;
        box.setDefaultButton(buttons[std::min(defaultIndex, buttons.size() - 1)]);
        box.setEscapeButton(buttons.back());
        detail::offerNoMinimise(&box);
        box.exec();
        // Window managers hand the keyboard on to a window of their choice
        // when the box goes (the full-screen one behind, or none): it goes
        // back to the window the box was over, where a key may be awaited,
        // and a box that follows at once comes over that window too.
        if (over && over->isVisible())
            detail::askKeyboard(over);
        auto it = answers.find(box.clickedButton());
        return it == answers.end() ? layout.back().answer : it->second;
    }
};

// The desktop's opener runs apart from the game; it fails when it cannot
// start or ends saying that nothing could open the address. Without one,
// Qt's own search for a browser decides.
class DesktopUrls : public UrlOpener {
public:
    void open(const std::string& url, std::function<void()> failed) override
    {
        const QUrl address(toQt(url));
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            if (!QDesktopServices::openUrl(address) && failed)
                failed();
            return;
        }
        auto* process = new QProcess;
        process->setProgram(opener);
        process->setArguments({address.toString(QUrl::FullyEncoded)});
        process->setStandardOutputFile(QProcess::nullDevice());
        auto done = [process, failed](bool opened) {
            process->deleteLater();
            if (!opened && failed)
                failed();
        };
        QObject::connect(process, &QProcess::errorOccurred, process, [done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                done(false);
        });
        QObject::connect(process, &QProcess::finished, process,
                         [done](int code, QProcess::ExitStatus status) {
                             done(status == QProcess::NormalExit && code == 0);
                         });
        process->start();
    }
};

class QtQuitter : public Quitter {
public:
    void quit(int value) override { QCoreApplication::exit(value); }
};

Services& current()
{
    static Services s;
    return s;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

Services& services()
{
    Services& s = current();
    if (!s.clock)
        s = realServices();
    return s;
}

Services installServices(Services s)
{
    Services previous = std::move(current());
    current() = std::move(s);
    return previous;
}

int SeededRandom::inRange(int low, int high)
{
    if (low > high)
        std::swap(low, high);
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

Services realServices()
{
    Services s;
    s.clock = std::make_shared<QtClock>();
    static const auto random = std::make_shared<SeededRandom>(std::random_device{}()); // once per run
    s.random = random;
    s.messages = std::make_shared<QtMessages>();
    s.audio = pulseAudio();
    s.urls = std::make_shared<DesktopUrls>();
    s.quitter = std::make_shared<QtQuitter>();
    s.files = posixFiles();
    s.resources = builtInResourceFile();
    s.preferencesFolder =
        withoutTrailingSlash(configFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    return s;
}

void openWebAddress(const std::string& url)
{
    services().urls->open(url, [url] {
        if (auto& messages = services().messages)
            messages->show("No web browser could open this address:\n\n" + url, 0, "");
    });
}

std::string preferencesFolder()
{
    Services& s = services();
    const std::string folder = withoutTrailingSlash(s.preferencesFolder);
    if (folder.empty())
        throw NilObjectException("no preferences folder");
    return folder;
}

bool FileSystem::writeAll(const std::string& path, const std::string& bytes, FileError* why, int waitMs,
                          std::size_t maxBytes)
{
    FileError error;
    if (const std::unique_ptr<FileLock> held = lock(path, waitMs, &error))
        error = held->write(bytes, maxBytes);
    if (why)
        *why = error;
    return !error;
}

std::string FileError::systemText() const
{
    if (kind != Kind::System)
        return "";
    const char* text = ::strerrordesc_np(code);
    return text ? text : "error " + std::to_string(code);
}

std::string configFolder(const char* xdgConfigHome, const char* home)
{
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return xdgConfigHome;
    if (home && home[0] == '/')
        return joinPath(home, ".config");
    return "";
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    std::string head = folder;
    while (!head.empty() && head.back() == '/')
        head.pop_back();
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/')
        ++skip;
    return head + "/" + name.substr(skip);
}

} // namespace plat
