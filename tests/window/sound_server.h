#pragma once
// A PulseAudio server of a test's own, as a desktop runs one: a null output
// whose monitor can be recorded, in a folder of its own, so that no server of
// the machine's is touched and none need run beforehand. The server and its
// clients (pactl, parecord, the game) find their home, runtime, configuration,
// cache and state folders there, so nothing of the user's is read or written
// (not even the cookie a client makes), and it all goes with the folder. It
// runs as root too (CI): clients are let in without a cookie, and it does
// without a session bus. It asks for no real-time priority and no CPU limit,
// which a container or a slow sanitizer run would refuse or trip over.
#include "platform/OwnFolders.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
#include <memory>
#include <utility>
#include <vector>

#include <signal.h>

namespace soundserver {

inline bool installed()
{
    for (const char* tool : {"pulseaudio", "pactl", "parecord"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

class Server {
public:
    // True once it answers, with one output, "out1", the default.
    bool start()
    {
        if (!folders_.valid())
            return false;
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(environment());
        process_->setStandardOutputFile(folders_.path() + "/server.log");
        process_->setStandardErrorFile(folders_.path() + "/server.log", QIODevice::Append);
        process_->start(QStandardPaths::findExecutable("pulseaudio"),
                        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
                         "--high-priority=no", "--no-cpu-limit", "-L", "module-null-sink sink_name=out1",
                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket()});
        if (!process_->waitForStarted())
            return false;
        for (int tries = 0; tries < 200; ++tries) { // up to some 10 s on a busy machine
            if (pactl({"info"}))
                return true;
            if (process_->state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    ~Server() { stop(); }

    // The server dies as a killed or crashed one does.
    void kill()
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished();
        }
    }
    // The server hangs (stopped as a debugger or an overloaded machine
    // stops it) and wakes again.
    bool hang() { return send(SIGSTOP); }
    bool wake() { return send(SIGCONT); }
    void stop()
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            wake(); // a hung server does not end
            process_->terminate();
            if (!process_->waitForFinished(5000))
                kill();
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

    // A new output, made the default: a headset plugged in.
    bool plugOutput(const QString& name) const
    {
        return pactl({"load-module", "module-null-sink", "sink_name=" + name}) &&
               pactl({"set-default-sink", name});
    }

    // How many streams play on the server's outputs.
    int playingStreams() const
    {
        QString listed;
        if (!pactl({"list", "short", "sink-inputs"}, &listed))
            return -1;
        return int(listed.split('\n', Qt::SkipEmptyParts).size());
    }

private:
    QString socket() const { return folders_.path() + "/native"; }
    bool send(int number)
    {
        return process_ && process_->state() == QProcess::Running && ::kill(pid_t(process_->processId()), number) == 0;
    }

    plat::test::OwnFolders folders_;
    std::unique_ptr<QProcess> process_;
};

// What an output plays, recorded from its monitor from start() until
// samples() is asked; what is judged is what came in from mark() on. The recorder is asked for short fragments: by default
// the server hands over seconds at a time, and what it still holds when the
// recorder is stopped is lost. It writes to a pipe, never to the disk: on a
// busy disk a recorder held up in writing falls behind the server.
class Recording {
public:
    // `latencyMs`: what the recorder asks of the output. A short one keeps the
    // output on short blocks; a long one leaves it running on the long blocks
    // of a desktop's output that no one asks for short latency.
    bool start(const Server& server, const QString& output, int latencyMs = 50)
    {
        process_.setProcessEnvironment(server.environment());
        process_.start(QStandardPaths::findExecutable("parecord"),
                       {"--raw", "--format=s16le", "--rate=44100", "--channels=2",
                        "--latency-msec=" + QString::number(latencyMs), "-d", output + ".monitor"});
        if (!process_.waitForStarted())
            return false;
        // Recording once its first samples are in, so nothing played after
        // this returns is missed: the server lists the recorder a second or
        // two before it hands it anything, and a throw in that gap was not
        // heard.
        for (int tries = 0; tries < 200 && bytes_.isEmpty(); ++tries) { // some 10 s on a busy machine
            if (process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(50);
            bytes_ += process_.readAllStandardOutput();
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
        bytes_ += process_.readAllStandardOutput();
        from_ = bytes_.size() - bytes_.size() % kBytesPerFrame;
        scanned_ = from_;
        lastLoud_ = -1;
    }
    // What was recorded from the mark on, both channels interleaved. The
    // recorder is stopped once it has what was played until now: under load
    // it lags behind the server, and what it has not been handed yet would be
    // lost.
    std::vector<std::int16_t> samples()
    {
        const qint64 played = since_.elapsed() - kFragmentMs;
        const auto recordedMs = [&] { return (bytes_.size() - inAtStart_) / kBytesPerMs; };
        for (int tries = 0; tries < 200 && recordedMs() < played && process_.state() == QProcess::Running;
             ++tries) { // some 10 s
            process_.waitForReadyRead(50);
            bytes_ += process_.readAllStandardOutput();
        }
        process_.terminate();
        process_.waitForFinished(5000);
        return sinceMark();
    }
    // What was recorded from the mark on, the recorder going on: once
    // endedAfterSound() holds, the whole of that sound.
    std::vector<std::int16_t> sinceMark()
    {
        bytes_ += process_.readAllStandardOutput();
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
        bytes_ += process_.readAllStandardOutput();
        for (; scanned_ + 1 < bytes_.size(); scanned_ += 2) {
            const auto v = std::int16_t(std::uint8_t(bytes_[scanned_]) | (std::uint8_t(bytes_[scanned_ + 1]) << 8));
            if (std::abs(int(v)) > level * 32768)
                lastLoud_ = scanned_;
        }
        return lastLoud_ >= 0 && bytes_.size() - lastLoud_ >= quietMs * kBytesPerMs;
    }

private:
    static constexpr qint64 kBytesPerMs = 44100 * 2 * 2 / 1000;
    static constexpr qint64 kBytesPerFrame = 2 * 2;
    // What the recorder may still hold back: a fragment and a little more.
    static constexpr qint64 kFragmentMs = 100;

    QProcess process_;
    QByteArray bytes_;
    qsizetype inAtStart_ = 0, from_ = 0;
    qsizetype scanned_ = 0, lastLoud_ = -1;
    QElapsedTimer since_;
};

} // namespace soundserver
