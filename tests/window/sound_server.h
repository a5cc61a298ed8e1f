#pragma once
// A sound server of a test's own, as a desktop runs one: PulseAudio, or
// PipeWire with its session manager and its PulseAudio service, which the
// game reaches as PulseAudio. A null output whose monitor can be recorded, in
// a folder of its own, so that no server of the machine's is touched and none
// need run beforehand. The server and its clients (pactl, parecord, the game)
// find their home, runtime, configuration, cache and state folders there, so
// nothing of the user's is read or written (not even the cookie a client
// makes), and it all goes with the folder. It runs as root too (CI): clients
// are let in without a cookie, and it does without the user's session bus.
// PulseAudio asks for no real-time priority and no CPU limit, which a
// container or a slow sanitizer run would refuse or trip over; PipeWire takes
// real-time priority where it is let, as on a desktop, and goes on without.
#include "own_process.h"
#include "platform/OwnFolders.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace soundserver {

enum class Kind { PulseAudio, PipeWire };

inline const char* name(Kind kind)
{
    return kind == Kind::PulseAudio ? "PulseAudio" : "PipeWire";
}
// How a test that runs under either names it.
inline void PrintTo(Kind kind, std::ostream* out)
{
    *out << name(kind);
}

inline bool installed(Kind kind = Kind::PulseAudio)
{
    QStringList tools{"pactl", "parecord"};
    if (kind == Kind::PulseAudio)
        tools << "pulseaudio";
    else
        tools << "pipewire" << "wireplumber" << "pipewire-pulse" << "dbus-daemon" << "pw-cli" << "pw-metadata";
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

class Server {
public:
    explicit Server(Kind kind = Kind::PulseAudio) : kind_(kind) {}
    ~Server() { stop(); }

    // True once it answers, with one output, "out1", the default. A start
    // that fails is tried once more, as the test's output says; why() tells
    // what the last one waited for in vain.
    bool start()
    {
        if (startOnce())
            return true;
        std::cout << "[ SOUND    ] the " << name(kind_) << " server did not start, so it is started once more: "
                  << why().toStdString() << std::endl;
        return startOnce();
    }

    // The server dies as a killed or crashed one does. Under PipeWire the
    // session manager then ends as it is told to, and its bus takes its
    // socket along.
    void kill()
    {
        for (Process& p : processes_)
            if (p.carriesStreams && p.process->state() != QProcess::NotRunning) {
                signal(*p.process, SIGKILL);
                p.process->waitForFinished();
            }
        stop();
    }
    // The server hangs (stopped as a debugger or an overloaded machine
    // stops it) and wakes again. Under PipeWire both the PulseAudio service
    // and the graph stand still: the game's stream is neither answered nor
    // played on. The session manager, which only links streams, runs on.
    bool hang() { return sendToStreamCarriers(SIGSTOP); }
    bool wake() { return sendToStreamCarriers(SIGCONT); }
    // One of its programs alone hangs and wakes ("pipewire", "wireplumber",
    // "pipewire-pulse", "pulseaudio"), with what it started.
    bool hang(const QString& program) { return sendTo(program, SIGSTOP); }
    bool wake(const QString& program) { return sendTo(program, SIGCONT); }
    void stop()
    {
        for (const Process& p : processes_) // a hung program does not end
            if (p.process->state() != QProcess::NotRunning)
                signal(*p.process, SIGCONT);
        for (auto p = processes_.rbegin(); p != processes_.rend(); ++p)
            if (p->process->state() != QProcess::NotRunning) {
                signal(*p->process, SIGTERM);
                if (!p->process->waitForFinished(5000)) {
                    signal(*p->process, SIGKILL);
                    p->process->waitForFinished();
                }
            }
    }

    // What a client of this server needs in its environment: the server,
    // and folders of the test's own for all it would keep.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = folders_.environment();
        env.insert("PULSE_SERVER", "unix:" + socket());
        return env;
    }

    // pactl against this server; its standard output in `out`.
    bool pactl(const QStringList& args, QString* out = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStandardPaths::findExecutable("pactl"), args);
        if (!p.waitForFinished(10000))
            return false;
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Unloads every output: the headset is unplugged and nothing is left.
    bool unplugOutputs() const
    {
        QString modules;
        if (!pactl({"list", "short", "modules"}, &modules))
            return false;
        bool any = false;
        for (const QString& line : modules.split('\n'))
            if (line.contains("module-null-sink")) {
                any = true;
                if (!pactl({"unload-module", line.section('\t', 0, 0)}))
                    return false;
            }
        return any;
    }

    // A new output, made the default: a headset plugged in. True once the
    // server names it the default (under PipeWire its session manager does,
    // a moment later).
    bool plugOutput(const QString& name) const { return useOutput(name, {"module-null-sink", "sink_name=" + name}); }

    // A network output made the default, "net": a PulseAudio tunnel to the
    // first output of `remote`, on `latencyMs` of buffer, as network speakers
    // or a remote desktop's sound are. What it plays is heard on the remote's
    // "out1".
    bool tunnelTo(const Server& remote, int latencyMs) const
    {
        QString modules;
        if (!pactl({"list", "short", "modules"}, &modules))
            return false;
        for (const QString& line : modules.split('\n'))
            if (line.contains("module-tunnel-sink") && !pactl({"unload-module", line.section('\t', 0, 0)}))
                return false;
        return useOutput("net", {"module-tunnel-sink", "server=" + remote.environment().value("PULSE_SERVER"),
                                 "sink=out1", "sink_name=net", "latency_msec=" + QString::number(latencyMs)});
    }

    // The module loaded as the default output, named `name`.
    bool useOutput(const QString& name, const QStringList& module) const
    {
        if (!pactl(QStringList{"load-module"} + module) || !pactl({"set-default-sink", name}))
            return false;
        QString named;
        for (int tries = 0; tries < 200; ++tries) { // some 10 s on a busy machine
            if (pactl({"get-default-sink"}, &named) && named.trimmed() == name)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // How many streams play on the server's outputs.
    int playingStreams() const
    {
        QString listed;
        if (!pactl({"list", "short", "sink-inputs"}, &listed))
            return -1;
        return int(listed.split('\n', Qt::SkipEmptyParts).size());
    }

    // Why the last start failed: what it waited for in vain, or which of
    // the server's programs ended and how; then what they said.
    QString why() const
    {
        QString out = failure_ + "\n";
        for (const QFileInfo& log : QDir(folders_.path()).entryInfoList({"*.log"}, QDir::Files)) {
            QFile file(log.filePath());
            if (file.open(QIODevice::ReadOnly))
                out += "--- " + log.fileName() + "\n" + QString::fromLocal8Bit(file.readAll().right(4000));
        }
        return out;
    }

private:
    QString runtime() const { return folders_.environment().value("XDG_RUNTIME_DIR"); }
    QString bus() const { return folders_.path() + "/bus"; }
    QString socket() const
    {
        return kind_ == Kind::PulseAudio ? folders_.path() + "/native" : runtime() + "/pulse/native";
    }

    bool startOnce()
    {
        failure_.clear();
        if (!folders_.valid())
            return fail("no folder of its own");
        stop();
        processes_.clear();
        if (kind_ == Kind::PulseAudio)
            return run({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--realtime=no", "--high-priority=no", "--no-cpu-limit", "-L",
                        "module-null-sink sink_name=out1", "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + socket()},
                       true) &&
                   answers();
        // Each once the one before is ready: the graph, once it answers a
        // client; the session manager, which links streams to the default
        // output, on a session bus of its own, once it keeps the graph's
        // defaults; the PulseAudio service the game talks to, a client of
        // the graph.
        return run({"pipewire"}, true) &&
               waitFor("pipewire to answer", [&] { return tool("pw-cli", {"info", "0"}).has_value(); }) &&
               run(ownprocess::sessionBus(bus()), false) &&
               waitFor("the session bus", [&] { return QFileInfo(bus()).exists(); }) &&
               run({"wireplumber"}, false, "unix:path=" + bus()) &&
               waitFor("wireplumber to keep the defaults",
                       [&] { return tool("pw-metadata", {"-n", "default"}).value_or("").contains("\"default\""); }) &&
               run({"pipewire-pulse"}, true) && answers() && plugOutput("out1");
    }

    // The standard output of a tool run against this server, if it succeeded.
    std::optional<QString> tool(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStandardPaths::findExecutable(program), args);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // Starts one of the server's programs (see own_process.h).
    bool run(QStringList command, bool carriesStreams, const QString& bus = "disabled:")
    {
        const QString program = command.takeFirst();
        auto p = std::make_unique<QProcess>();
        // Without a bus named, libdbus would launch one on the display
        // (which fails on a busy machine, and would outlive the server): a
        // program that wants one is given the server's own.
        QProcessEnvironment env = folders_.environment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
        if (state_.isValid())
            env.insert("XDG_STATE_HOME", state_.path());
        p->setProcessEnvironment(env);
        ownprocess::endsWithTest(*p);
        const QString log = folders_.path() + "/" + program + ".log";
        p->setStandardOutputFile(log);
        p->setStandardErrorFile(log, QIODevice::Append);
        p->start(QStandardPaths::findExecutable(program), command);
        const bool started = p->waitForStarted();
        processes_.push_back({std::move(p), carriesStreams, program});
        return started || fail(program + " could not be started");
    }

    // Polls `done` until it holds (some 10 s on a busy machine), and fails
    // saying why when it does not, or when one of the server's programs
    // ends first.
    bool waitFor(const QString& what, const std::function<bool()>& done)
    {
        for (int tries = 0; tries < 200; ++tries) {
            if (done())
                return true;
            if (!running())
                return false;
            QTest::qWait(50);
        }
        return fail("waited in vain for " + what);
    }
    bool answers()
    {
        return waitFor(QString(name(kind_)) + " to answer on " + socket(), [&] { return pactl({"info"}); });
    }
    // Whether all of the server's programs run; when one has ended, the
    // failure names it and how it ended.
    bool running()
    {
        for (const Process& p : processes_)
            if (p.process->state() != QProcess::Running) {
                p.process->waitForFinished(1000);
                return fail(p.program + (p.process->exitStatus() == QProcess::CrashExit
                                             ? " was killed by a signal"
                                             : " ended with status " + QString::number(p.process->exitCode())));
            }
        return true;
    }
    bool fail(const QString& why)
    {
        failure_ = why;
        return false;
    }

    // To the process's whole group; never to ours (a process that has
    // ended has no id).
    static bool signal(const QProcess& p, int number)
    {
        const auto pid = pid_t(p.processId());
        return pid > 0 && ::kill(-pid, number) == 0;
    }
    // To every one that runs, even past one that has ended: true if it
    // reached them all.
    bool sendToStreamCarriers(int number)
    {
        bool all = true, any = false;
        for (const Process& p : processes_)
            if (p.carriesStreams) {
                const bool sent = p.process->state() == QProcess::Running && signal(*p.process, number);
                all = all && sent;
                any = any || sent;
            }
        return all && any;
    }

    bool sendTo(const QString& program, int number)
    {
        for (const Process& p : processes_)
            if (p.program == program)
                return p.process->state() == QProcess::Running && signal(*p.process, number);
        return false;
    }

    struct Process {
        std::unique_ptr<QProcess> process;
        bool carriesStreams; // stopped when the server hangs, killed when it dies
        QString program;
    };

    // Where the session manager keeps what it restores (each stream's
    // volume, the default output), in memory where there is a folder of it:
    // it writes that through to the disk while it links a new stream or
    // takes a new default, and a busy disk would hold it, and with it the
    // server's answers to the game, for seconds.
    static QString memoryFolder()
    {
        const QFileInfo shm("/dev/shm");
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }

    Kind kind_;
    plat::test::OwnFolders folders_;
    QTemporaryDir state_{memoryFolder() + "/tavri-sound-state-XXXXXX"};
    std::vector<Process> processes_;
    QString failure_; // why the last start failed
};

// The streams the server takes in, as it tells of them (pactl subscribe):
// a new one as soon as the server has it.
class StreamEvents {
public:
    bool start(const Server& server)
    {
        process_.setProcessEnvironment(server.environment());
        process_.start(QStandardPaths::findExecutable("pactl"), {"subscribe"});
        return process_.waitForStarted();
    }
    ~StreamEvents()
    {
        process_.kill();
        process_.waitForFinished();
    }
    // The next new stream told of since the last, waited for `ms` at most
    // (some 10 s by default).
    bool newStream(qint64 ms = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (process_.state() == QProcess::Running) {
            while (process_.canReadLine())
                if (process_.readLine().contains("'new' on sink-input"))
                    return true;
            if (waited.elapsed() >= ms)
                return false;
            process_.waitForReadyRead(int(std::min<qint64>(50, ms - waited.elapsed())));
        }
        return false;
    }
    // What was told so far is passed over.
    void passOver()
    {
        process_.waitForReadyRead(0);
        while (process_.canReadLine())
            process_.readLine();
    }

private:
    QProcess process_;
};

// What an output plays, recorded from its monitor from start() until
// samples() is asked; what is judged is what came in from mark() on. The recorder is asked for short fragments: by default
// the server hands over seconds at a time, and what it still holds when the
// recorder is stopped is lost. It writes to a pipe, never to the disk: on a
// busy disk a recorder held up in writing falls behind the server.
class Recording {
public:
    // The recorder asks for short latency, which keeps the output on short
    // blocks: a PulseAudio output left on long ones reads a new stream only
    // once it has played out what it holds, seconds after the game's sound,
    // which the game then drops as too late.
    // `settled`: recording only once the first samples are in (see below);
    // otherwise at once, so that an output freshly started is met as the
    // game meets it: its first samples reach the recorder only with its
    // first long block.
    // `latencyMs`: what it asks for, where a test keeps the output on long
    // blocks.
    bool start(const Server& server, const QString& output, bool settled = true, int latencyMs = 50)
    {
        process_.setProcessEnvironment(server.environment());
        process_.start(QStandardPaths::findExecutable("parecord"),
                       {"--raw", "--format=s16le", "--rate=44100", "--channels=2",
                        "--latency-msec=" + QString::number(latencyMs), "-d", output + ".monitor"});
        if (!process_.waitForStarted())
            return false;
        if (!settled) {
            // Once the server lists it: what the output plays from then on
            // comes to it. What it records is counted from its first
            // samples on.
            QString listed;
            for (int tries = 0; tries < 200 && listed.trimmed().isEmpty(); ++tries) { // some 10 s
                if (process_.state() != QProcess::Running || !server.pactl({"list", "short", "source-outputs"}, &listed))
                    return false;
                if (listed.trimmed().isEmpty())
                    QTest::qWait(20);
            }
            unsettled_ = true;
            mark();
            return !listed.trimmed().isEmpty();
        }
        // Recording once its first samples are in, so nothing played after
        // this returns is missed: the server lists the recorder a second or
        // two before it hands it anything, and a throw in that gap was not
        // heard.
        for (int tries = 0; tries < 200 && bytes_.isEmpty(); ++tries) { // some 10 s on a busy machine
            if (process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(50);
            take();
        }
        since_.start();
        inAtStart_ = bytes_.size();
        mark();
        return !bytes_.isEmpty();
    }
    // An action begins: what was recorded before it (the end of an earlier
    // sound) is neither judged nor taken for what it played. Some of what
    // played just before may still come after the mark; the tests act only
    // once the output is quiet.
    void mark()
    {
        take();
        from_ = bytes_.size() - bytes_.size() % kBytesPerFrame;
        scanned_ = from_;
        lastLoud_ = -1;
        arrivedMs_.reset();
        marked_.start();
    }
    // When the first sample louder than the level endedAfterSound() looks
    // for came in, in ms after the mark, as it looked: when the output played
    // it, the recorder's short fragments apart.
    std::optional<qint64> arrivedMs() const { return arrivedMs_; }
    // Whether what the output played for `ms` from the mark on is in: under
    // load the recorder lags behind the server.
    bool holdsMs(qint64 ms)
    {
        take();
        return (bytes_.size() - from_) / kBytesPerMs >= ms;
    }
    // What was recorded from the mark on, both channels interleaved. The
    // recorder is stopped once it has what was played until now: under load
    // it lags behind the server, and what it has not been handed yet would be
    // lost.
    std::vector<std::int16_t> samples()
    {
        const qint64 played = since_.isValid() ? since_.elapsed() - kFragmentMs : 0;
        const auto recordedMs = [&] { return (bytes_.size() - inAtStart_) / kBytesPerMs; };
        for (int tries = 0; tries < 200 && recordedMs() < played && process_.state() == QProcess::Running;
             ++tries) { // some 10 s
            process_.waitForReadyRead(50);
            take();
        }
        process_.terminate();
        process_.waitForFinished(5000);
        return sinceMark();
    }
    // What was recorded from the mark on, the recorder going on: once
    // endedAfterSound() holds, the whole of that sound.
    std::vector<std::int16_t> sinceMark()
    {
        take();
        std::vector<std::int16_t> out;
        for (qsizetype i = from_; i + 1 < bytes_.size(); i += 2)
            out.push_back(std::int16_t(std::uint8_t(bytes_[i]) | (std::uint8_t(bytes_[i + 1]) << 8)));
        return out;
    }
    // Whether something louder than `level` (a fraction of full scale) was
    // recorded since the mark, followed by `quietMs` of nothing as loud: what
    // the action played ended, however late it began.
    bool endedAfterSound(double level, int quietMs)
    {
        take();
        for (; scanned_ + 1 < bytes_.size(); scanned_ += 2) {
            const auto v = std::int16_t(std::uint8_t(bytes_[scanned_]) | (std::uint8_t(bytes_[scanned_ + 1]) << 8));
            if (std::abs(int(v)) > level * 32768) {
                lastLoud_ = scanned_;
                if (!arrivedMs_)
                    arrivedMs_ = marked_.elapsed();
            }
        }
        return lastLoud_ >= 0 && bytes_.size() - lastLoud_ >= quietMs * kBytesPerMs;
    }

private:
    void take()
    {
        bytes_ += process_.readAllStandardOutput();
        if (unsettled_ && !bytes_.isEmpty()) {
            unsettled_ = false;
            since_.start();
        }
    }

    static constexpr qint64 kBytesPerMs = 44100 * 2 * 2 / 1000;
    static constexpr qint64 kBytesPerFrame = 2 * 2;
    // What the recorder may still hold back: a fragment and a little more.
    static constexpr qint64 kFragmentMs = 100;

    QProcess process_;
    QByteArray bytes_;
    qsizetype inAtStart_ = 0, from_ = 0;
    qsizetype scanned_ = 0, lastLoud_ = -1;
    QElapsedTimer since_, marked_;
    std::optional<qint64> arrivedMs_;
    bool unsettled_ = false; // started at once, and nothing in yet
};

} // namespace soundserver
